/*
 * Checks the buffer helpers: crossfading two buffers, limiting a tail with filters and a fade,
 * mixing down to mono, snapping a position to a sign change, clipping, the emptiness check and
 * peak normalisation. The helpers below build buffers from nested vectors or a constant, copy a
 * channel back into a vector for whole-channel comparison, and measure a tone's amplitude by
 * projection. Each test runs one function on such buffers and compares the samples or the returned
 * position with a table of expected values, case by case.
 */
#include "extraction/BufferOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// The channel count comes from the outer vector and the length from the first inner vector, so all
// inner vectors are expected to be that long; an empty list gives a buffer of no channels and no
// samples.
Buffer bufferOf (const std::vector<std::vector<float>>& channels)
{
    Buffer buffer (static_cast<int> (channels.size()), channels.empty() ? 0 : static_cast<int> (channels[0].size()));

    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            buffer.setSample (static_cast<int> (c), static_cast<int> (i), channels[c][i]);

    return buffer;
}

// A copy of one channel, so a whole channel can be compared with an expected vector in one
// EXPECT_EQ.
std::vector<float> channelOf (const Buffer& buffer, int channel)
{
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
}

Buffer filled (int numChannels, int numSamples, float value)
{
    Buffer buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

    return buffer;
}

// Returns the peak amplitude of a sinusoid at the frequency over samples [from, to) of channel 0.
// For example, 0.4 at 1 kHz over 4410..17640 at 44.1 kHz spans exactly 300 cycles, so re and im
// give back 0.4. At 0 Hz the sine term is zero and the cosine is one, so the result is twice the
// mean, which is why the DC checks divide by two.
double amplitudeAt (const Buffer& buffer, double frequency, double sampleRate, int from, int to)
{
    // Projection onto a sine and a cosine of the frequency.
    double re = 0.0, im = 0.0;

    for (int i = from; i < to; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        re += buffer.getSample (0, i) * std::cos (phase);
        im += buffer.getSample (0, i) * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}
}

TEST (BufferOperations, CrossfadeWeights)
{
    // The first buffer is all ones and the second all zeros, so each output sample is the first
    // buffer's weight. With start 10 and length 4, the weight is 1 at sample 10, then 0.5 + 0.5
    // cos (pi k / 4) for k = 1..3, giving 0.854, 0.5 and 0.146, and 0 from sample 14 on. With
    // start 16 and length 10, only four samples remain, so the same four-step window ends at
    // sample 19.
    const struct { int start, length; std::vector<float> expected; } cases[] = {
        { 10, 4, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.8535534f, 0.5f, 0.1464466f, 0, 0, 0, 0, 0, 0 } },
        // Longer than the rest: the window is shortened to the rest.
        { 16, 10, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.8535534f, 0.5f, 0.1464466f } },
        // No window: the second buffer from start on.
        { 10, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 10, -3, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 0, 2, { 1, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        // From the last sample on, the first buffer unchanged.
        { 19, 4, std::vector<float> (20, 1.0f) },
        { 50, 4, std::vector<float> (20, 1.0f) },
        // A negative start fades from the first sample.
        { -5, 2, { 1, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Fresh buffers for each case, so a crossfade that writes into its input cannot carry over
        // between cases.
        const auto result = crossfadeBuffers (filled (2, 20, 1.0f), filled (2, 20, 0.0f), c.start, c.length);
        ASSERT_EQ (result.getNumChannels(), 2);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto samples = channelOf (result, channel);
            ASSERT_EQ (samples.size(), c.expected.size());

            for (size_t i = 0; i < samples.size(); ++i)
                EXPECT_NEAR (samples[i], c.expected[i], 1e-6f) << "start " << c.start << " length " << c.length << " sample " << i;
        }
    }
}

TEST (BufferOperations, CrossfadeTakesTheSmallerShape)
{
    // Three channels of 12 samples against two of 30 give two channels of 12. Sample 5 is the
    // middle of the two-sample window starting at 4: 0.5 * 1 + 0.5 * -1 = 0.
    const auto result = crossfadeBuffers (filled (3, 12, 1.0f), filled (2, 30, -1.0f), 4, 2);
    EXPECT_EQ (result.getNumChannels(), 2);
    EXPECT_EQ (result.getNumSamples(), 12);
    EXPECT_EQ (result.getSample (1, 3), 1.0f);
    EXPECT_EQ (result.getSample (1, 5), 0.0f);
    EXPECT_EQ (result.getSample (1, 11), -1.0f);

    EXPECT_EQ (crossfadeBuffers (Buffer (2, 0), filled (2, 5, 1.0f), 0, 3).getNumSamples(), 0);
}

TEST (BufferOperations, LimitTailHighPassesThenFadesIntoTheLowPass)
{
    // DC, a 40 Hz and a 1 kHz tone: the DC goes everywhere, the 1 kHz tone after the fade.
    const auto sampleRate = 44100.0;
    const auto n = 44100;
    // Channel 0 holds 0.3 DC with 0.4 at 40 Hz and 0.4 at 1 kHz; channel 1 holds a constant 0.25
    // that must come back unchanged bit for bit.
    Buffer buffer (2, n);

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / sampleRate;
        buffer.setSample (0, i, static_cast<float> (0.3 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * t)
                                                    + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t)));
        buffer.setSample (1, i, 0.25f);
    }

    // At 44.1 kHz the fade starts at 0.5 s and lasts 20 ms. The measuring windows, 0.1–0.4 s and
    // 0.6–0.9 s, stay clear of the fade and of the buffer's first samples.
    const auto start = 22050, length = 882;
    limitTail (buffer, sampleRate, start, length);

    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer.getNumSamples(), n);

    EXPECT_NEAR (amplitudeAt (buffer, 1000.0, sampleRate, 4410, 17640), 0.4, 0.01);
    EXPECT_LT (amplitudeAt (buffer, 1000.0, sampleRate, 26460, 39690), 0.005);
    EXPECT_NEAR (amplitudeAt (buffer, 40.0, sampleRate, 4410, 17640), 0.4, 0.03);
    EXPECT_GT (amplitudeAt (buffer, 40.0, sampleRate, 26460, 39690), 0.3);

    // The DC is gone before and after the fade.
    EXPECT_NEAR (amplitudeAt (buffer, 0.0, sampleRate, 8820, 17640) / 2.0, 0.0, 0.01);
    EXPECT_NEAR (amplitudeAt (buffer, 0.0, sampleRate, 26460, 35280) / 2.0, 0.0, 0.01);

    // Channel 1 keeps its 0.25 DC exactly while channel 0 loses its DC, so only channel 0 is
    // filtered.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.25f) << i;
}

TEST (BufferOperations, LimitTailFromTheEndChangesNothing)
{
    const auto original = filled (2, 100, 0.5f);

    // A start at the buffer's length or past it leaves every sample as it was; a buffer with no
    // channels must not throw either.
    for (const auto start : { 100, 1000 })
    {
        auto buffer = original;
        limitTail (buffer, 44100.0, start, 10);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (buffer.getSample (0, i), 0.5f) << "start " << start;
    }

    Buffer noChannels (0, 100);
    EXPECT_NO_THROW (limitTail (noChannels, 44100.0, 10, 10));
}

TEST (BufferOperations, MixDownToMono)
{
    // Each output sample is the mean over the source channels, written to every destination
    // channel: (1 + 3) / 2 = 2 and (2 + 0) / 2 = 1. With three channels, (3 + 0 + 3) / 3 = 2 and
    // (6 + 3 + 0) / 3 = 3.
    const auto stereo = bufferOf ({ { 1, 2, 3, -4 }, { 3, 0, -3, 4 } });

    Buffer both (2, 4);
    mixDownToMono (stereo, both);
    EXPECT_EQ (channelOf (both, 0), (std::vector<float> { 2, 1, 0, 0 }));
    EXPECT_EQ (channelOf (both, 1), (std::vector<float> { 2, 1, 0, 0 }));

    const auto three = bufferOf ({ { 3, 6 }, { 0, 3 }, { 3, 0 } });
    Buffer mono (1, 2);
    mixDownToMono (three, mono);
    EXPECT_NEAR (mono.getSample (0, 0), 2.0f, 1e-6f);
    EXPECT_NEAR (mono.getSample (0, 1), 3.0f, 1e-6f);

    // A shorter destination takes the first samples; a longer one is not read past the source.
    Buffer shorter (1, 2);
    mixDownToMono (stereo, shorter);
    EXPECT_EQ (channelOf (shorter, 0), (std::vector<float> { 2, 1 }));

    // Past the source's four samples the destination's 9s become 0, not left as they were.
    auto longer = filled (1, 6, 9.0f);
    mixDownToMono (stereo, longer);
    EXPECT_EQ (channelOf (longer, 0), (std::vector<float> { 2, 1, 0, 0, 0, 0 }));

    // A source without samples leaves the destination as it was.
    auto untouched = filled (2, 3, 7.0f);
    mixDownToMono (Buffer (2, 0), untouched);
    mixDownToMono (Buffer (0, 3), untouched);
    EXPECT_EQ (channelOf (untouched, 0), (std::vector<float> { 7, 7, 7 }));
}

TEST (BufferOperations, SnapToZeroCrossingTakesTheFartherCandidate)
{
    // The expected positions follow this rule: from the sample at the position, search each way
    // for the first sample whose sign differs, taking 0 or the length if there is none, then
    // return the candidate farther from the position. For example, at position 5 the candidate
    // before is 1, four away, and the one after is 6, one away, so 1 is returned.
    const struct { std::vector<float> samples; int position, expected; } cases[] = {
        { { 1, 1, -1, -1, -1, -1, 1 }, 3, 6 },
        { { 1, 1, -1, -1, -1, -1, 1 }, 2, 6 },
        { { 1, 1, -1, -1, -1, -1, 1 }, 5, 1 },
        { { 1, 1, -1, -1, -1, -1, 1 }, 0, 2 },
        { { 1, 1, -1, -1, -1, -1, 1 }, 6, 7 },
        // A tie goes to the candidate after.
        { { 1, 1, -1, -1, -1, 1 }, 3, 5 },
        // Zero counts as positive: no sign change between 1, 0, 1.
        { { 1, 0, 1, 1, -1, -1 }, 1, 4 },
        { { -1, 0, -1, -1, -1, -1, -1, -1 }, 6, 1 },
        // No sign change: the farther end, the length on a tie.
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 1, 5 },
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, 4, 0 },
        { { -0.5f, -0.5f, -0.5f, -0.5f }, 2, 4 },
        // Positions past either end are searched from the nearest sample.
        { { 1, 1, -1, -1, -1, -1, 1 }, 7, 7 },
        { { 1, 1, -1, -1, -1, -1, 1 }, -3, 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (snapToZeroCrossing (bufferOf ({ c.samples }), c.position), c.expected) << "position " << c.position;

    EXPECT_EQ (snapToZeroCrossing (Buffer (1, 0), 0), 0);
    EXPECT_EQ (snapToZeroCrossing (Buffer (0, 5), 2), 0);
}

TEST (BufferOperations, SnapReadsChannelZeroOnly)
{
    const auto buffer = bufferOf ({ { 1, 1, 1, 1, -1 }, { 1, -1, 1, -1, 1 } });
    // From position 1, channel 1 would give the candidates 0 and 2, a tie won by 2. Channel 0
    // gives 0 and 4, so the answer 4 shows that only channel 0 is read.
    EXPECT_EQ (snapToZeroCrossing (buffer, 1), 4);
}

TEST (BufferOperations, ClipToUnit)
{
    // Values inside [-1, 1] must come back exactly, and values far outside, such as ±1e9, are
    // limited to ±1.
    auto buffer = bufferOf ({ { -3, -1, -0.5f, 0, 0.75f, 1, 1.5f }, { 2, -2, 0.25f, 1e9f, -1e9f, 1.0001f, -1.0001f } });
    clipToUnit (buffer);
    EXPECT_EQ (channelOf (buffer, 0), (std::vector<float> { -1, -1, -0.5f, 0, 0.75f, 1, 1 }));
    EXPECT_EQ (channelOf (buffer, 1), (std::vector<float> { 1, -1, 0.25f, 1, -1, 1, -1 }));
}

TEST (BufferOperations, HasSamples)
{
    // True only when there is at least one channel and at least one sample; either count at zero
    // gives false.
    EXPECT_FALSE (hasSamples (Buffer()));
    EXPECT_FALSE (hasSamples (Buffer (1, 0)));
    EXPECT_FALSE (hasSamples (Buffer (0, 10)));
    EXPECT_TRUE (hasSamples (Buffer (1, 1)));
}

TEST (BufferOperations, NormaliseToPeak)
{
    // One gain for all channels: the peak magnitude is 0.5, in channel 1, so every sample is
    // doubled and channel 0 rises only to 0.4.
    auto buffer = bufferOf ({ { 0.1f, -0.2f }, { 0.4f, -0.5f } });
    normaliseToPeak (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.2f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (0, 1), -0.4f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 0), 0.8f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (1, 1), -1.0f, 1e-6f);

    // An all-zero buffer, whose peak is zero, must stay zero rather than be divided by its peak.
    auto silent = filled (2, 4, 0.0f);
    normaliseToPeak (silent);
    EXPECT_EQ (channelOf (silent, 1), (std::vector<float> (4, 0.0f)));

    Buffer empty (2, 0);
    EXPECT_NO_THROW (normaliseToPeak (empty));
}
