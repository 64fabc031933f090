/*
 * Sets each non-finite sample to zero across all channels of a sample range, reporting whether any
 * was found; the clipping variant does that first, then bounds the remaining values to plus or
 * minus the limit.
 */
#include "audiofiles/NonFiniteSamples.h"

#include <cmath>

bool silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    bool found = false;

    // An empty or negative count touches nothing and reports false before any write pointer is
    // taken.
    if (numSamples <= 0)
        return found;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                found = true;
            }
        }
    }

    return found;
}

void silenceNonFiniteAndClipSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                     float limit) noexcept
{
    if (numSamples <= 0)
        return;

    // Run first so the clip below only sees finite values; whether any were found is not needed
    // here.
    silenceNonFiniteSamples (buffer, startSample, numSamples);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);
        juce::FloatVectorOperations::clip (samples, samples, -limit, limit, numSamples);
    }
}
