#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The sampler's one sound: it applies to every note on every channel.
class SampSound : public juce::SynthesiserSound
{
public:
    SampSound() = default;
    ~SampSound() override = default;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampSound)
};
