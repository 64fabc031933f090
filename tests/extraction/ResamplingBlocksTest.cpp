#include "extraction/Resampling.h"
#include "extraction/reference/ReferenceResampling.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::AudioBuffer<float> decayingNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (static_cast<juce::int64> (numSamples));

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * std::exp (-static_cast<float> (i) / 30000.0f));

    return buffer;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}
}

// Feeding the resampler block by block gives the bits of handing it the whole buffer: for
// lengths below one block, at block multiples and long ones, mono and stereo, up and down.
TEST (ResamplingBlocks, SameBitsAsTheWholeBufferAtOnce)
{
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 96000.0, 44100.0 },
                                    { 22050.0, 96000.0 } })
    {
        for (const int length : { 100, 1024, 2048, 5000, 72000 })
        {
            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (from) + " > " + juce::String (to) + ", " + juce::String (length) + " x "
                              + juce::String (channels));
                auto blocks = decayingNoise (channels, length);
                auto whole = blocks;
                resampleBuffer (blocks, from, to);
                reference::resampleBuffer (whole, from, to);
                EXPECT_TRUE (sameBits (blocks, whole));
            }
        }
    }
}

// A kept resampler, used for conversions that change rates, lengths and channel counts and
// come back to earlier ones, gives each the bits of a new one, whether it was cleared ahead
// of the conversion (prepared, as the job loop does once a result is out) or by it.
TEST (ResamplingBlocks, KeptResamplerGivesWhatANewOneWould)
{
    ResamplerCache cache;
    cache.prepareForNextConversion();

    const struct { double from, to; int length, channels; bool prepared; } conversions[] = {
        { 48000.0, 44100.0, 72000, 2, false }, { 48000.0, 44100.0, 30000, 2, true }, { 48000.0, 44100.0, 500, 2, false },
        { 48000.0, 44100.0, 500, 2, true }, { 48000.0, 44100.0, 30000, 1, true }, { 44100.0, 48000.0, 20000, 2, false },
        { 48000.0, 44100.0, 72000, 2, true },
    };

    for (const auto& c : conversions)
    {
        SCOPED_TRACE (juce::String (c.from) + " > " + juce::String (c.to) + ", " + juce::String (c.length) + " x "
                      + juce::String (c.channels) + (c.prepared ? ", prepared" : ""));

        if (c.prepared)
        {
            cache.prepareForNextConversion();
            cache.prepareForNextConversion();
        }

        auto kept = decayingNoise (c.channels, c.length);
        auto fresh = kept;
        resampleBuffer (kept, c.from, c.to, cache);
        reference::resampleBuffer (fresh, c.from, c.to);
        EXPECT_TRUE (sameBits (kept, fresh));
    }
}
