#pragma once

// The one mapping between levels in dB and positions 0..1 that the amplitude envelope,
// the output view's level grid and the defaults share. Piecewise linear through
// (-100 dB, 0), (-48 dB, 0.1), (-12 dB, 0.5) and (+6 dB, 1), in single precision.
float decibelsToPosition (float decibels);
float positionToDecibels (float position);
