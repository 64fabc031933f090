#pragma once

#include "extraction/SpectralFrames.h"

#include <vector>

// Working memory of the residual separation. An engine keeps one from one extraction to the
// next, so that its large vectors keep their memory rather than being allocated, and their
// pages touched afresh, every time.
struct SeparationScratch
{
    Spectrogram spectrogram;
    std::vector<float> noiseMagnitudes;
    std::vector<float> interleaved, interleavedMedians, interleavedMagnitudes, interleavedColumns;
    std::vector<float> tonalMaskThresholds;
    std::vector<float> medianScratch;
};
