#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with its rendering lock made reachable, so that the message
// thread can start and stop the voice under it, and with a voice-stealing choice that
// allocates nothing: the sampler's voice never clears its note, so every note-on after the
// first steals it, and the framework's own choice rebuilds a list on the heap each time,
// on the audio thread.
class SampSynthesiser : public juce::Synthesiser
{
public:
    SampSynthesiser() = default;

    const juce::CriticalSection& getLock() const noexcept { return lock; }

protected:
    // The voice that started earliest among those that can play the sound.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampSynthesiser)
};
