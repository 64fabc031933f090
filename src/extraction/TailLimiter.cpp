#include "extraction/TailLimiter.h"

#include "extraction/BufferOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
// The state and the step of juce::IIRFilter::processSamples.
struct Biquad
{
    explicit Biquad (const juce::IIRCoefficients& c) noexcept
        : c0 (c.coefficients[0]), c1 (c.coefficients[1]), c2 (c.coefficients[2]),
          c3 (c.coefficients[3]), c4 (c.coefficients[4])
    {
    }

    float process (float in) noexcept
    {
        const auto out = c0 * in + v1;
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
        return out;
    }

    float c0, c1, c2, c3, c4;
    float v1 = 0.0f, v2 = 0.0f;
};
}

void TailLimiter::filterForwards (float* samples, int n, const juce::IIRCoefficients& coefficients) noexcept
{
    Biquad filter (coefficients);

    for (int i = 0; i < n; ++i)
        samples[i] = filter.process (samples[i]);
}

void TailLimiter::filterBackwards (float* samples, int n, const juce::IIRCoefficients& coefficients) noexcept
{
    Biquad filter (coefficients);

    for (int i = n; --i >= 0;)
        samples[i] = filter.process (samples[i]);
}

TailLimiter::TailLimiter (const juce::AudioBuffer<float>& regionToUse, double sampleRate, int selectionStartToUse)
    : region (regionToUse),
      numSamples (regionToUse.getNumChannels() > 0 ? regionToUse.getNumSamples() : 0),
      selectionStart (std::clamp (selectionStartToUse, 0, numSamples)),
      highPass (juce::IIRCoefficients::makeHighPass (sampleRate, 15.0, 0.8)),
      lowPass (juce::IIRCoefficients::makeLowPass (sampleRate, 80.0, 0.8))
{
    if (numSamples == 0)
        return;

    // Both forward high-pass passes at once: two independent recurrences, so that each runs
    // in the other's waiting time.
    const float* x = region.getReadPointer (0);
    highPassed.resize (static_cast<size_t> (numSamples));
    selectionHighPassed.resize (static_cast<size_t> (numSamples - selectionStart));

    Biquad whole (highPass), selection (highPass);
    const int offset = selectionStart;

    for (int i = 0; i < numSamples - offset; ++i)
    {
        highPassed[static_cast<size_t> (i)] = whole.process (x[i]);
        selectionHighPassed[static_cast<size_t> (i)] = selection.process (x[offset + i]);
    }

    for (int i = numSamples - offset; i < numSamples; ++i)
        highPassed[static_cast<size_t> (i)] = whole.process (x[i]);
}

float TailLimiter::limitedValue (int index)
{
    const auto k = static_cast<size_t> (index);

    if (fadeStart >= numSamples - 1 || index < fadeStart)
        return highPassed[k];

    // The backward low-pass pass, continued down to the sample asked for.
    if (index < lowPassedFrom)
    {
        Biquad filter (lowPass);
        filter.v1 = backwardState1;
        filter.v2 = backwardState2;

        for (int i = lowPassedFrom; --i >= index;)
            lowPassed[static_cast<size_t> (i)] = filter.process (lowPassedForwards[static_cast<size_t> (i)]);

        backwardState1 = filter.v1;
        backwardState2 = filter.v2;
        lowPassedFrom = index;
    }

    const int i = index - fadeStart;

    if (i >= fadeLength)
        return lowPassed[k];

    // crossfadeBuffers' weight of the first buffer.
    const auto w = (1.0 + std::cos (juce::MathConstants<double>::pi * i / fadeLength)) / 2.0;
    return static_cast<float> ((1.0 - w) * lowPassed[k] + w * highPassed[k]);
}

int TailLimiter::snapEnd (int start, int length, int position)
{
    if (numSamples == 0)
        return 0;

    // limitTail changes nothing when the crossfade would start past the end.
    if (start >= numSamples)
        return snapToZeroCrossing (region, position);

    // The region's high-pass backwards, and its low-pass forwards; the backward low-pass
    // pass is left for limitedValue.
    if (lowPassedForwards.empty())
    {
        filterBackwards (highPassed.data(), numSamples, highPass);
        lowPassedForwards = highPassed;
        filterForwards (lowPassedForwards.data(), numSamples, lowPass);
        lowPassed.resize (static_cast<size_t> (numSamples));
        lowPassedFrom = numSamples;
        backwardState1 = backwardState2 = 0.0f;
    }

    fadeStart = std::max (0, start);
    fadeLength = std::clamp (length, 0, numSamples - fadeStart);

    // snapToZeroCrossing's search on the limited region, reading only the samples it visits.
    position = std::clamp (position, 0, numSamples - 1);
    const auto signChange = [this] (int k) { return (limitedValue (k - 1) < 0.0f) != (limitedValue (k) < 0.0f); };

    int after = position + 1;

    while (after < numSamples && ! signChange (after))
        ++after;

    int k = position;

    while (k > 0 && ! signChange (k))
        --k;

    const int before = k > 0 ? k - 1 : 0;
    return (after - position) < (position - before) ? before : after;
}

void TailLimiter::limitSelection (juce::AudioBuffer<float>& selection, int start, int length) const
{
    const int n = selection.getNumSamples();

    if (start >= n || ! hasSamples (selection))
        return;

    jassert (selection.getNumChannels() == 1 && n <= static_cast<int> (selectionHighPassed.size()));

    // The selection high-passed both ways (its forward pass is the prefix of the one worked out
    // alongside the region's), then low-passed both ways, then the crossfade.
    juce::AudioBuffer<float> lowPassedCopy (1, n);
    float* highPassedSelection = selection.getWritePointer (0);
    std::copy (selectionHighPassed.begin(), selectionHighPassed.begin() + n, highPassedSelection);
    filterBackwards (highPassedSelection, n, highPass);

    float* low = lowPassedCopy.getWritePointer (0);
    std::copy (highPassedSelection, highPassedSelection + n, low);
    filterForwards (low, n, lowPass);
    filterBackwards (low, n, lowPass);

    selection = crossfadeBuffers (selection, lowPassedCopy, start, length);
}
