/*
 * Reference tracking filters for the tests. Each one runs a JUCE state-variable TPT filter forward
 * over every channel, then backward over that result, and sets the cutoff from a per-sample curve
 * before each sample. The low-pass doubles the curve. The band-pass uses the curve as is and then
 * doubles the output gain. The repeated low-pass runs four low-pass passes with clipToUnit between
 * them, and finally hands each channel to Extractor::levelChannel.
 */
#pragma once

#include "extraction/BufferOperations.h"
#include "extraction/Extractor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

// The tracking filters written out literally: a JUCE state-variable TPT filter whose cutoff is
// set before every sample of every pass. The engine's filters must match these sample for
// sample.
namespace reference
{
inline void trackingFilter (juce::dsp::StateVariableTPTFilterType type, double curveScale, double sampleRate,
                            const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                            const std::vector<double>& curve)
{
    const auto numChannels = input.getNumChannels();
    const auto n = input.getNumSamples();

    output.setSize (numChannels, n);

    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare ({ sampleRate, static_cast<juce::uint32> (std::max (1, n)), static_cast<juce::uint32> (std::max (1, numChannels)) });
    filter.setType (type);
    // 0.70710677 is 1/√2, the Butterworth resonance, so the response has no peak at the cutoff.
    filter.setResonance (0.70710677f);

    // Cutoffs stay at or below 98% of Nyquist. At 48 kHz the ceiling is 23520 Hz, so a low-pass
    // curve value of 15000 Hz, doubled to 30000, is held at 23520.
    const auto ceiling = sampleRate * 0.5 * 0.98;
    const auto cutoffAt = [&] (int j)
    {
        // Samples past the curve's end reuse its last value. An empty curve makes size() - 1 wrap
        // to a huge index, and at() then throws.
        return static_cast<float> (std::min (ceiling, curveScale * curve.at (std::min (static_cast<size_t> (j), curve.size() - 1))));
    };

    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel starts from a cleared state, so no channel inherits the previous channel's
        // filter memory.
        filter.reset();

        for (int j = 0; j < n; ++j)
        {
            filter.setCutoffFrequency (cutoffAt (j));
            output.setSample (c, j, filter.processSample (c, input.getSample (c, j)));
        }
    }

    filter.reset();

    for (int c = 0; c < numChannels; ++c)
    {
        filter.reset();

        // The backward pass reads the forward result in place and runs it in reverse time, so the
        // phase shifts of the two passes largely cancel.
        for (int j = n - 1; j >= 0; --j)
        {
            filter.setCutoffFrequency (cutoffAt (j));
            output.setSample (c, j, filter.processSample (c, output.getSample (c, j)));
        }
    }
}

inline void trackingLowPass (double sampleRate, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                             const std::vector<double>& cutoffCurve)
{
    trackingFilter (juce::dsp::StateVariableTPTFilterType::lowpass, 2.0, sampleRate, input, output, cutoffCurve);
}

inline void trackingBandPass (double sampleRate, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                              const std::vector<double>& frequencyCurve)
{
    trackingFilter (juce::dsp::StateVariableTPTFilterType::bandpass, 1.0, sampleRate, input, output, frequencyCurve);
    output.applyGain (2.0f);
}

inline void repeatTrackingLowPass (double sampleRate, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                   const std::vector<double>& cutoffCurve)
{
    trackingLowPass (sampleRate, input, output, cutoffCurve);

    for (int pass = 0; pass < 3; ++pass)
    {
        clipToUnit (output);
        // Passing output as both input and output works for two reasons: setSize leaves a buffer
        // of the same dimensions as it is, and the forward pass reads each sample before it
        // overwrites it.
        trackingLowPass (sampleRate, output, output, cutoffCurve);
    }

    for (int c = 0; c < output.getNumChannels(); ++c)
        Extractor::levelChannel (output, c, sampleRate);
}
}
