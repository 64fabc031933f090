#pragma once

#include <cmath>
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
    std::vector<float> parts; // with valuesAndParts: real and imaginary part of every bin, interleaved

    // atan2 of a bin's parts: the phase that valuesAndPhases keeps for bins 1 .. numBins - 2.
    float partsPhase (int frame, int bin) const noexcept
    {
        const auto index = 2 * (static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins) + static_cast<std::size_t> (bin));
        return std::atan2 (parts[index + 1], parts[index]);
    }

    float* frameValues (int frame) noexcept { return values.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    const float* frameValues (int frame) const noexcept { return values.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    float* framePhases (int frame) noexcept { return phases.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
    const float* framePhases (int frame) const noexcept { return phases.data() + static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins); }
};

// What an analysis keeps: the onset function needs the values only; the separation keeps
// each bin's real and imaginary parts, to work out only the phases it uses.
enum class SpectralContent
{
    valuesAndPhases,
    valuesOnly,
    valuesAndParts
};

// Analyses one channel of numSamples samples: floor(numSamples / hop) Hann-windowed frames
// (normalised window, frame 0's first half unwindowed and doubled), forward real FFT with the
// results of juce::dsp::FFT. The phases are left empty unless asked for, the parts unless
// asked for.
void analyseSpectralFrames (const float* channel, int numSamples, const SpectralFrameLayout& layout,
                            Spectrogram& spectrogram,
                            SpectralContent content = SpectralContent::valuesAndPhases);
