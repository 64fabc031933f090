/*
 * Picks a power-of-two frame layout scaled to the sample rate, then fills a frame-major
 * spectrogram from one channel with Hann-windowed real FFTs. analyseSpectralFrames resizes and
 * overwrites the spectrogram's vectors, so a reused Spectrogram keeps its memory.
 */
#include "extraction/SpectralFrames.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

SpectralFrameLayout spectralFrameLayout (int sampleRate, int baseLength)
{
    // Truncates toward zero; for example 44100 Hz with base 1024 gives 44100 / 48000 * 1024 =
    // 940.8, so 940.
    const auto scaled = static_cast<int> (static_cast<double> (sampleRate) / 48000.0 * static_cast<double> (baseLength));

    // Absurdly low rates would give a frame of 0 or 1 samples and so a hop of 0; two samples
    // is the shortest frame with a usable hop.
    const auto m = std::max (2, scaled);

    SpectralFrameLayout layout;
    // The power of two nearest in the log domain: log2 (940) is about 9.88, which rounds to order
    // 10, so frame 1024 and hop 512.
    layout.order = static_cast<int> (std::round (std::log2 (static_cast<double> (m))));
    layout.frameLength = 1 << layout.order;
    layout.hop = layout.frameLength / 2;
    return layout;
}

void analyseSpectralFrames (const float* channel, int numSamples, const SpectralFrameLayout& layout,
                            Spectrogram& spectrogram)
{
    const auto d = layout.frameLength;
    const auto h = layout.hop;
    const auto numBins = d / 2 + 1;
    // Trailing frames may run past the end; their missing samples are read as zeros.
    const auto numFrames = (numSamples > 0 && h > 0) ? numSamples / h : 0;

    spectrogram.numFrames = numFrames;
    spectrogram.numBins = numBins;
    spectrogram.values.assign (static_cast<size_t> (numFrames) * static_cast<size_t> (numBins), 0.0f);
    spectrogram.phases.assign (static_cast<size_t> (numFrames) * static_cast<size_t> (numBins), 0.0f);

    if (numFrames == 0)
        return;

    juce::dsp::WindowingFunction<float> window (static_cast<size_t> (d),
                                                juce::dsp::WindowingFunction<float>::hann, true);
    juce::dsp::FFT fft (layout.order);
    // The real-only transform needs a buffer of twice the frame length.
    std::vector<float> work (2 * static_cast<size_t> (d), 0.0f);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        const auto frameStart = static_cast<std::int64_t> (frame) * static_cast<std::int64_t> (h);

        for (int j = 0; j < d; ++j)
        {
            const auto index = frameStart + j;
            work[static_cast<size_t> (j)] = index < numSamples ? channel[index] : 0.0f;
        }

        // With at least one frame, numSamples is at least the hop d/2, so frame 0's overwrite of
        // its first d/2 samples reads only valid samples.
        window.multiplyWithWindowingTable (work.data(), static_cast<size_t> (d));

        // The region's start enters at about the window's full weight rather than faded in.
        if (frame == 0)
            for (int j = 0; j < d / 2; ++j)
                work[static_cast<size_t> (j)] = 2.0f * channel[j];

        fft.performRealOnlyForwardTransform (work.data(), false);

        auto* values = spectrogram.frameValues (frame);
        auto* phases = spectrogram.framePhases (frame);

        // Bins 0 and d/2 have no imaginary part, so their real parts are stored signed rather than
        // as magnitudes.
        values[0] = work[0];
        phases[0] = 0.0f;
        values[numBins - 1] = work[static_cast<size_t> (d)];
        phases[numBins - 1] = 0.0f;

        for (int bin = 1; bin < numBins - 1; ++bin)
        {
            const auto re = work[2 * static_cast<size_t> (bin)];
            const auto im = work[2 * static_cast<size_t> (bin) + 1];
            values[bin] = std::sqrt (re * re + im * im);
            phases[bin] = std::atan2 (im, re);
        }
    }
}
