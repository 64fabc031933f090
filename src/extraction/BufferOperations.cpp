/*
 * Whole-buffer helpers of the extraction. They cover a raised-cosine crossfade, tail limiting,
 * mono mixdown, snapping to a zero crossing, clipping and peak normalisation. limitTail builds on
 * the zero-phase filter helper and on crossfadeBuffers, filtering a copy and fading into it.
 * Several functions return early through hasSamples when a buffer has no channels or no samples.
 * None of them keeps state between calls.
 */
#include "extraction/BufferOperations.h"

#include <algorithm>
#include <cmath>

juce::AudioBuffer<float> crossfadeBuffers (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second,
                                           int start, int length)
{
    // Using the smaller channel count and length keeps every read from both buffers in range.
    const auto numChannels = std::min (first.getNumChannels(), second.getNumChannels());
    const auto n = std::min (first.getNumSamples(), second.getNumSamples());

    juce::AudioBuffer<float> result (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        result.copyFrom (c, 0, first, c, 0, n);

    // A negative start would index before the buffer; it fades from the first sample.
    start = std::max (0, start);

    // A start at or past the last sample returns a plain copy of the first buffer, so nothing of
    // the second appears.
    if (start >= n - 1)
        return result;

    // The window is cut to what remains after start. A length of 0 or less gives no fade, and the
    // second buffer takes over at start.
    const auto windowLength = std::clamp (length, 0, n - start);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* a = first.getReadPointer (c);
        const auto* b = second.getReadPointer (c);
        auto* out = result.getWritePointer (c);

        for (int i = 0; i < windowLength; ++i)
        {
            // w falls from 1 toward 0 across the window. With a window of 4 it takes the values 1,
            // 0.854, 0.5 and 0.146. The first buffer gets weight w and the second 1 − w.
            const auto w = (1.0 + std::cos (juce::MathConstants<double>::pi * i / windowLength)) / 2.0;
            out[start + i] = static_cast<float> ((1.0 - w) * b[start + i] + w * a[start + i]);
        }

        // Past the window, only the second buffer is used.
        for (int i = start + windowLength; i < n; ++i)
            out[i] = b[i];
    }

    return result;
}

namespace
{
// Zero-phase filtering of channel 0: forwards, then forwards over the reversed buffer.
void filterChannelZeroPhase (juce::AudioBuffer<float>& buffer, juce::IIRFilter& filter)
{
    const auto n = buffer.getNumSamples();

    // The filter is reset before each pass so the forward pass's state does not carry into the
    // reversed one. Filtering forward and then over the reversed signal cancels the phase shift.
    // reverse acts on every channel, so the second reverse restores the channels that were not
    // filtered.
    filter.reset();
    filter.processSamples (buffer.getWritePointer (0), n);
    buffer.reverse (0, n);
    filter.reset();
    filter.processSamples (buffer.getWritePointer (0), n);
    buffer.reverse (0, n);
}
}

void limitTail (juce::AudioBuffer<float>& buffer, double sampleRate, int start, int length)
{
    if (start >= buffer.getNumSamples() || ! hasSamples (buffer))
        return;

    // The copy is first high-passed, and that result goes back into channel 0 of buffer. The copy
    // is then also low-passed, so the fade target is the 15 to 80 Hz band of the signal.
    juce::AudioBuffer<float> copy (buffer);

    juce::IIRFilter highPass;
    highPass.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 15.0, 0.8));
    filterChannelZeroPhase (copy, highPass);

    buffer.copyFrom (0, 0, copy, 0, 0, copy.getNumSamples());

    juce::IIRFilter lowPass;
    lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 80.0, 0.8));
    filterChannelZeroPhase (copy, lowPass);

    // Both buffers have the same shape here, so the crossfade result keeps buffer's channel count
    // and length.
    buffer = crossfadeBuffers (buffer, copy, start, length);
}

void mixDownToMono (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    if (! hasSamples (source))
        return;

    // The destination is cleared first because addFrom accumulates.
    destination.clear();

    // Each source channel is added at 1/channels, so the destination holds the mean. For stereo,
    // each channel is added at 0.5.
    const auto gain = 1.0f / static_cast<float> (source.getNumChannels());
    // Never read past the source, should the destination be longer.
    const auto length = std::min (destination.getNumSamples(), source.getNumSamples());

    for (int d = 0; d < destination.getNumChannels(); ++d)
        for (int s = 0; s < source.getNumChannels(); ++s)
            destination.addFrom (d, 0, source, s, 0, length, gain);
}

int snapToZeroCrossing (const juce::AudioBuffer<float>& buffer, int position)
{
    const auto length = buffer.getNumSamples();

    if (! hasSamples (buffer))
        return 0;

    // A position at or past either end (the pipeline can pass the region's length) is
    // searched from the nearest sample.
    position = std::clamp (position, 0, length - 1);

    const auto* x = buffer.getReadPointer (0);
    // There is a sign change at k when samples k-1 and k fall on different sides of zero, with
    // zero counted as positive.
    const auto signChange = [x] (int k) { return (x[k - 1] < 0.0f) != (x[k] < 0.0f); };

    auto k = position;

    // Walks back from position to the nearest sign change, stopping at index 0 when there is none.
    while (k > 0 && ! signChange (k))
        --k;

    const auto before = k > 0 ? k - 1 : 0;

    // The forward search starts after position, so a change at position itself is found only by
    // the backward walk.
    auto j = position + 1;

    while (j < length && ! signChange (j))
        ++j;

    const auto after = j;

    // The farther candidate wins. With position 10, before 7 and after 12, the distances are 2 and
    // 3, so it returns 7. Equal distances return after.
    return (after - position) < (position - before) ? before : after;
}

void clipToUnit (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = samples[i] < -1.0f ? -1.0f : std::min (1.0f, samples[i]);
    }
}

bool hasSamples (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0;
}

void normaliseToPeak (juce::AudioBuffer<float>& buffer)
{
    if (! hasSamples (buffer))
        return;

    // getMagnitude takes the peak over all channels, so the channels keep their relative levels. A
    // peak of 0.25 gives a gain of 4.
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

    if (peak > 0.0f)
        buffer.applyGain (1.0f / peak);
}
