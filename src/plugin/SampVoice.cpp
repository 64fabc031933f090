/*
 * startNote resets the read position and renderNextBlock advances it, copying the source buffer
 * block by block; the finished flag stops rendering once the buffer runs out.
 */
#include "plugin/SampVoice.h"

#include "plugin/SampSound.h"

SampVoice::SampVoice (const juce::AudioBuffer<float>& sourceBuffer)
    : source (&sourceBuffer)
{
}

bool SampVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SampSound*> (sound) != nullptr;
}

void SampVoice::startNote (int, float, juce::SynthesiserSound*, int)
{
    finished = false;
    position = 0;
}

void SampVoice::stopNote (float, bool)
{
    finished = true;
    position = 0;
}

void SampVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (numSamples < 1 || finished)
        return;

    const auto sourceChannels = source->getNumChannels();
    // Example: a 1000-sample source at position 900 with a 256-sample block copies 100 samples and
    // then finishes.
    const auto toCopy = juce::jmin (source->getNumSamples() - position, numSamples);

    // A source with no channels, or a position already at or past the source's end, finishes the
    // voice without copying anything.
    if (toCopy <= 0 || sourceChannels < 1)
    {
        finished = true;
        return;
    }

    // A mono result plays on every output channel; extra source channels are dropped.
    for (int channel = 0; channel < outputBuffer.getNumChannels(); ++channel)
        outputBuffer.copyFrom (channel, startSample, *source, juce::jmin (channel, sourceChannels - 1), position, toCopy);

    position += toCopy;

    if (position >= source->getNumSamples())
        finished = true;
}
