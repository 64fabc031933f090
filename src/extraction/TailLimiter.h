#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The tail limiting that the extraction applies to the mono region (to find the end) and to
// the selection cut from it (before tracking its half-periods), with the results of limitTail
// and snapToZeroCrossing but less filtering: the forward high-pass pass of the selection is
// run alongside the region's (a forward pass over a prefix is the prefix of the pass), and the
// region's last, backward low-pass pass only as far back as the search for the end reads it.
// The filters are those of limitTail, run with the arithmetic of juce::IIRFilter.
class TailLimiter
{
public:
    // region: one channel (channel 0 is used); selectionStart: where the selection starts in it.
    TailLimiter (const juce::AudioBuffer<float>& region, double sampleRate, int selectionStart);

    // snapToZeroCrossing (T, position), where T is the region after
    // limitTail (T, sampleRate, start, length).
    int snapEnd (int start, int length, int position);

    // limitTail (selection, sampleRate, start, length) for a one-channel selection that holds
    // the region's samples from selectionStart on.
    void limitSelection (juce::AudioBuffer<float>& selection, int start, int length) const;

    // One pass of juce::IIRFilter::processSamples from a cleared state over samples [0, n):
    // forwards, or backwards from n - 1 (the pass over the reversed samples, reversed back).
    static void filterForwards (float* samples, int n, const juce::IIRCoefficients& coefficients) noexcept;
    static void filterBackwards (float* samples, int n, const juce::IIRCoefficients& coefficients) noexcept;

private:
    float limitedValue (int index);

    const juce::AudioBuffer<float>& region;
    int numSamples;
    int selectionStart;
    juce::IIRCoefficients highPass, lowPass;

    // The region high-passed forwards, then both ways; the selection's samples high-passed
    // forwards; the region's zero-phase high-pass low-passed forwards, and backwards from the
    // end down to lowPassedFrom.
    std::vector<float> highPassed, selectionHighPassed, lowPassedForwards, lowPassed;
    int lowPassedFrom = 0;
    float backwardState1 = 0.0f, backwardState2 = 0.0f;

    // The crossfade of the current snapEnd: from the high-passed to the low-passed signal over
    // [fadeStart, fadeStart + fadeLength); the high-passed signal alone when fadeStart >= n - 1.
    int fadeStart = 0, fadeLength = 0;
};
