#include "extraction/SpectralFrames.h"

#include "extraction/MultiFrameFFT.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

SpectralFrameLayout spectralFrameLayout (int sampleRate, int baseLength)
{
    const auto scaled = static_cast<int> (static_cast<double> (sampleRate) / 48000.0 * static_cast<double> (baseLength));

    // Absurdly low rates would give a frame of 0 or 1 samples and so a hop of 0; two samples
    // is the shortest frame with a usable hop.
    const auto m = std::max (2, scaled);

    SpectralFrameLayout layout;
    layout.order = static_cast<int> (std::round (std::log2 (static_cast<double> (m))));
    layout.frameLength = 1 << layout.order;
    layout.hop = layout.frameLength / 2;
    return layout;
}

void analyseSpectralFrames (const float* channel, int numSamples, const SpectralFrameLayout& layout,
                            Spectrogram& spectrogram, SpectralContent content)
{
    const auto d = layout.frameLength;
    const auto h = layout.hop;
    const auto numBins = d / 2 + 1;
    const auto numFrames = (numSamples > 0 && h > 0) ? numSamples / h : 0;
    const bool withPhases = content == SpectralContent::valuesAndPhases;
    const auto total = static_cast<size_t> (numFrames) * static_cast<size_t> (numBins);

    spectrogram.numFrames = numFrames;
    spectrogram.numBins = numBins;
    spectrogram.values.assign (total, 0.0f);

    const bool withParts = content == SpectralContent::valuesAndParts;

    if (withPhases)
        spectrogram.phases.assign (total, 0.0f);
    else
        spectrogram.phases.clear();

    if (withParts)
        spectrogram.parts.resize (2 * total);
    else
        spectrogram.parts.clear();

    if (numFrames == 0)
        return;

    juce::dsp::WindowingFunction<float> window (static_cast<size_t> (d),
                                                juce::dsp::WindowingFunction<float>::hann, true);
    MultiFrameFFT fft (layout.order);

    // A few frames at a time: the transform works on them side by side, and the batch stays
    // in the cache.
    constexpr int framesPerBatch = 8;
    const auto frameSize = static_cast<size_t> (d);
    const auto binsSize = static_cast<size_t> (d + 2);
    std::vector<float> frames (framesPerBatch * frameSize), bins (framesPerBatch * binsSize);
    std::vector<const float*> frameInputs;
    std::vector<float*> binOutputs;

    for (size_t f = 0; f < framesPerBatch; ++f)
    {
        frameInputs.push_back (frames.data() + f * frameSize);
        binOutputs.push_back (bins.data() + f * binsSize);
    }

    for (int first = 0; first < numFrames; first += framesPerBatch)
    {
        const int count = std::min (framesPerBatch, numFrames - first);

        for (int f = 0; f < count; ++f)
        {
            const int frame = first + f;
            const auto frameStart = static_cast<std::int64_t> (frame) * static_cast<std::int64_t> (h);
            const auto available = static_cast<int> (std::clamp<std::int64_t> (numSamples - frameStart, 0, d));
            auto* work = frames.data() + static_cast<size_t> (f) * frameSize;

            std::copy (channel + frameStart, channel + frameStart + available, work);
            std::fill (work + available, work + d, 0.0f);
            window.multiplyWithWindowingTable (work, static_cast<size_t> (d));

            // The region's start enters at about the window's full weight rather than faded in.
            if (frame == 0)
                for (int j = 0; j < d / 2; ++j)
                    work[j] = 2.0f * channel[j];
        }

        fft.forward (frameInputs.data(), binOutputs.data(), count);

        for (int f = 0; f < count; ++f)
        {
            const auto* transform = bins.data() + static_cast<size_t> (f) * binsSize;
            auto* values = spectrogram.frameValues (first + f);

            values[0] = transform[0];
            values[numBins - 1] = transform[d];

            for (int bin = 1; bin < numBins - 1; ++bin)
            {
                const auto re = transform[2 * bin];
                const auto im = transform[2 * bin + 1];
                values[bin] = std::sqrt (re * re + im * im);
            }

            if (withParts)
                std::copy (transform, transform + 2 * numBins,
                           spectrogram.parts.data() + 2 * static_cast<size_t> (first + f) * static_cast<size_t> (numBins));

            if (! withPhases)
                continue;

            // The end bins are real; their phases stay 0.
            auto* phases = spectrogram.framePhases (first + f);

            for (int bin = 1; bin < numBins - 1; ++bin)
                phases[bin] = std::atan2 (transform[2 * bin + 1], transform[2 * bin]);
        }
    }
}
