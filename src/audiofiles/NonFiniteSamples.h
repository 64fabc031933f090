#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Silences the NaN and infinite samples of a damaged float file where input samples enter.

// Sets every sample of [startSample, startSample + numSamples) that is not finite to 0, in
// every channel: one would make a whole filtered region non-finite, and in the host it can
// silence a mixer bus. True when there was any. Allocates nothing: the preview calls it on
// the audio thread.
bool silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

// As silenceNonFiniteSamples, and clips the finite samples to [-limit, limit]: a float file
// may hold values near the largest float, which overflow in any filter they pass through.
void silenceNonFiniteAndClipSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                     float limit) noexcept;
