#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Plays a buffer once from its start at full level, whatever the note, velocity or
// controllers. It writes over the output (the preview underneath is replaced, not mixed)
// and stops without a tail. It never clears its note, so once started by MIDI it stays
// busy and every later note-on steals it and restarts the kick.
class SampVoice : public juce::SynthesiserVoice
{
public:
    // The buffer is not owned and must outlive the voice.
    explicit SampVoice (const juce::AudioBuffer<float>& sourceBuffer);
    ~SampVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    bool isFinished() const noexcept { return finished; }
    int getPosition() const noexcept { return position; }

private:
    int position = 0;
    bool finished = true;
    const juce::AudioBuffer<float>* source = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampVoice)
};
