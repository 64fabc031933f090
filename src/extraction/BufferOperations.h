#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Whole-buffer operations of the extraction: they use nothing but their arguments.

// The first buffer up to start, a raised-cosine crossfade into the second over length
// samples, then the second buffer. The result has the smaller channel count and length.
juce::AudioBuffer<float> crossfadeBuffers (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second,
                                           int start, int length);

// Channel 0: zero-phase 15 Hz high-pass throughout, then from start a crossfade over length
// samples into the same signal zero-phase low-passed at 80 Hz. Other channels are unchanged.
void limitTail (juce::AudioBuffer<float>& buffer, double sampleRate, int start, int length);

// Writes the mean of the source's channels into every channel of the destination, which the
// caller has sized. Nothing happens when the source has no samples.
void mixDownToMono (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

// The farther of the two sign changes of channel 0 around position (the later one on a tie):
// the last sample of the run before, or the first sample of the run after (the buffer's
// length when none follows). Zero counts as positive.
int snapToZeroCrossing (const juce::AudioBuffer<float>& buffer, int position);

// Clamps every sample to [-1, 1].
void clipToUnit (juce::AudioBuffer<float>& buffer);

// True when the buffer has at least one channel and one sample.
bool hasSamples (const juce::AudioBuffer<float>& buffer);

// Scales the buffer to a peak magnitude of 1; a silent buffer is left unchanged.
void normaliseToPeak (juce::AudioBuffer<float>& buffer);
