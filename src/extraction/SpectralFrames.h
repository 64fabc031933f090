#pragma once

#include <cstddef>
#include <vector>

// Short-time spectral analysis shared by the onset function and the residual separation.

// Frame length d (a power of two), its transform order and the hop d/2, from an integer
// sample rate and a base length (128 for the onset function, 1024 for the separation).
struct SpectralFrameLayout
{
    int frameLength = 0;
    int order = 0;
    int hop = 0;
};

SpectralFrameLayout spectralFrameLayout (int sampleRate, int baseLength);

// Frame-major spectrogram: numFrames frames of numBins = d/2 + 1 values each. Bins 0 and d/2
// hold signed real values with phase 0; the others magnitudes and phases in radians.
struct Spectrogram
{
    int numFrames = 0;
    int numBins = 0;
    std::vector<float> values;
    std::vector<float> phases;

    float* frameValues (int frame) noexcept { return values.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    const float* frameValues (int frame) const noexcept { return values.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    float* framePhases (int frame) noexcept { return phases.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    const float* framePhases (int frame) const noexcept { return phases.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
};

// Analyses one channel of numSamples samples: floor(numSamples / hop) Hann-windowed frames
// (normalised window, frame 0's first half unwindowed and doubled), forward real FFT.
void analyseSpectralFrames (const float* channel, int numSamples, const SpectralFrameLayout& layout,
                            Spectrogram& spectrogram);
