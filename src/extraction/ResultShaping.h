#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The last touches on an extracted kick, applied to every channel.

// Fades the samples before the onset in with a raised cosine: the first
// min(max(0, onset - 1), length) samples rise from 0; the rest is untouched.
void fadeInBeforeOnset (juce::AudioBuffer<float>& buffer, int onset);

// Lengthens the buffer with silence to at least minimumLength samples, keeping its content.
void extendWithSilence (juce::AudioBuffer<float>& buffer, int minimumLength);

// Scales the buffer so that its peak over all channels is at most 1 (unit gain otherwise).
void limitToUnitPeak (juce::AudioBuffer<float>& buffer);

// Applies the output gain: 0 dB changes nothing, -100 dB or less silences the buffer.
void applyOutputGain (juce::AudioBuffer<float>& buffer, double gainDecibels);
