/*
 * Short-time spectra per channel: Hann-windowed frames every hop samples, each turned into
 * magnitudes and phases. The inverse step rebuilds one frame from magnitudes and phases and
 * overlap-adds it into an output channel. The separation calls analyse once per channel, then
 * synthesise once per frame.
 */
#pragma once

#include "extraction/SpectralFrames.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The spectral frame analysis written out literally: one juce::dsp::FFT transform per frame
// on a working array of 2d floats. The engine's batched analysis must match it bit for bit.
namespace reference
{
inline void analyseSpectralFrames (const float* channel, int numSamples, const SpectralFrameLayout& layout,
                                   Spectrogram& spectrogram)
{
    const auto d = layout.frameLength;
    const auto h = layout.hop;
    const auto numBins = d / 2 + 1;
    // Frames are floor(numSamples / hop), so the last frames run past the end and read zeros. For
    // example, 1000 samples with a hop of 256 give 3 frames.
    const auto numFrames = (numSamples > 0 && h > 0) ? numSamples / h : 0;

    spectrogram.numFrames = numFrames;
    spectrogram.numBins = numBins;
    spectrogram.values.assign (static_cast<size_t> (numFrames) * static_cast<size_t> (numBins), 0.0f);
    spectrogram.phases.assign (spectrogram.values.size(), 0.0f);

    if (numFrames == 0)
        return;

    juce::dsp::WindowingFunction<float> window (static_cast<size_t> (d), juce::dsp::WindowingFunction<float>::hann, true);
    juce::dsp::FFT fft (layout.order);
    std::vector<float> work (2 * static_cast<size_t> (d), 0.0f);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int j = 0; j < d; ++j)
        {
            const auto index = static_cast<std::int64_t> (frame) * h + j;
            work[static_cast<size_t> (j)] = index < numSamples ? channel[index] : 0.0f;
        }

        window.multiplyWithWindowingTable (work.data(), static_cast<size_t> (d));

        // In frame 0, the first d / 2 values are replaced by twice the unwindowed input.
        if (frame == 0)
            for (int j = 0; j < d / 2; ++j)
                work[static_cast<size_t> (j)] = 2.0f * channel[j];

        // Without frequency-only output the result is interleaved real and imaginary parts up to
        // bin d / 2, which is why the array holds 2d floats.
        fft.performRealOnlyForwardTransform (work.data(), false);

        auto* values = spectrogram.frameValues (frame);
        auto* phases = spectrogram.framePhases (frame);
        // DC and the top bin keep their signed real parts, and their phases stay 0.
        values[0] = work[0];
        values[numBins - 1] = work[static_cast<size_t> (d)];

        for (int bin = 1; bin < numBins - 1; ++bin)
        {
            const auto re = work[2 * static_cast<size_t> (bin)];
            const auto im = work[2 * static_cast<size_t> (bin) + 1];
            values[bin] = std::sqrt (re * re + im * im);
            phases[bin] = std::atan2 (im, re);
        }
    }
}

// One frame synthesised from magnitudes and phases: a transform array of 2d floats, the
// inverse transform, and the first d values added at the frame's hop.
inline void addSynthesisedFrame (juce::dsp::FFT& fft, const SpectralFrameLayout& layout, const float* magnitudes,
                                 const float* phases, int frame, float* output, int numSamples)
{
    const auto d = layout.frameLength;
    const auto last = d / 2;
    std::vector<float> transform (2 * static_cast<size_t> (d), 0.0f);
    // The DC and top bins get only real parts, matching how analysis stores them.
    transform[0] = magnitudes[0];
    transform[2 * static_cast<size_t> (last)] = magnitudes[last];

    for (int b = 1; b < last; ++b)
    {
        transform[2 * static_cast<size_t> (b)] = magnitudes[b] * std::cos (phases[b]);
        transform[2 * static_cast<size_t> (b) + 1] = magnitudes[b] * std::sin (phases[b]);
    }

    fft.performRealOnlyInverseTransform (transform.data());

    const auto start = static_cast<std::int64_t> (frame) * layout.hop;

    // The frame is added at frame * hop and cut at numSamples, so overlapping frames sum.
    for (int j = 0; j < d && start + j < numSamples; ++j)
        output[start + j] += transform[static_cast<size_t> (j)];
}
}
