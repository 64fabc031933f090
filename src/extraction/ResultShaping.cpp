/*
 * Final in-place touches on every channel of a buffer: a raised-cosine fade-in before an onset,
 * padding with silence, peak normalisation down to 1 and a decibel gain.
 */
#include "extraction/ResultShaping.h"

#include <cmath>

void fadeInBeforeOnset (juce::AudioBuffer<float>& buffer, int onset)
{
    // E.g. onset 5 fades 4 samples by 0, 0.146, 0.5 and 0.854, and sample 4 keeps its full level.
    // A fade length of 0 skips the loop and its division.
    const int fadeLength = juce::jmin (juce::jmax (0, onset - 1), buffer.getNumSamples());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int k = 0; k < fadeLength; ++k)
            samples[k] *= (1.0f - std::cos (static_cast<float> (k) * juce::MathConstants<float>::pi
                                            / static_cast<float> (fadeLength)))
                          / 2.0f;
    }
}

void extendWithSilence (juce::AudioBuffer<float>& buffer, int minimumLength)
{
    if (buffer.getNumSamples() < minimumLength)
        buffer.setSize (buffer.getNumChannels(), minimumLength, true, true);
}

void limitToUnitPeak (juce::AudioBuffer<float>& buffer)
{
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

    if (peak > 1.0f)
        buffer.applyGain (1.0f / peak);
}

void applyOutputGain (juce::AudioBuffer<float>& buffer, double gainDecibels)
{
    if (gainDecibels == 0.0)
        return;

    const double gain = gainDecibels > -100.0 ? std::pow (10.0, 0.05 * gainDecibels) : 0.0;
    buffer.applyGain (static_cast<float> (gain));
}
