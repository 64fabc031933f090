#pragma once

#include "extraction/Envelope.h"

#include <vector>

// The cutoff curve of the filtered region, in Hz, one entry per sample from the selection
// start: it falls from about 10 kHz to 50 Hz over the half second after the onset peak, and
// is built on a logarithmic scale from 50 Hz to 20 kHz. Its length is that of the
// sensitivity envelope's table; when the sensitivity is enabled, its table bends the curve
// (0.5 keeps it, 1 lifts it to 20 kHz, 0 lowers it to 50 Hz).
std::vector<double> buildCutoffCurve (int onsetPeak, double sampleRate, bool sensitivityEnabled,
                                      const Envelope& sensitivity);

// The length the curve is built over: the analysed region, and at least up to its last
// breakpoint, so that none of them is moved.
int cutoffCurveLength (int onsetPeak, double sampleRate, int regionLength);

// Position of the curve's n-th breakpoint (0..10) after the onset peak, at the given rate.
int cutoffBreakpointPosition (int index, int onsetPeak, double sampleRate);

// Converts between Hz and the 0..1 logarithmic scale from 50 Hz to 20 kHz.
double frequencyToCutoffPosition (double frequency);
double cutoffPositionToFrequency (double position);
