/*
 * A linear scan under the rendering lock keeps the earliest-started voice able to play the sound.
 */
#include "plugin/SampSynthesiser.h"

juce::SynthesiserVoice* SampSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int) const
{
    const juce::ScopedLock sl (lock);
    juce::SynthesiserVoice* oldest = nullptr;

    for (auto* voice : voices)
        if (voice->canPlaySound (soundToPlay) && (oldest == nullptr || voice->wasStartedBefore (*oldest)))
            oldest = voice;

    // Null when no voice can play it.
    return oldest;
}
