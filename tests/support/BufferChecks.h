#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{
// True when every sample of every channel is exactly zero.
inline bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}
}
