/*
 * Checks the final shaping steps on constant buffers: a fade-in that ends just before an onset,
 * padding with silence, scaling down to a unit peak, and an output gain in decibels. With constant
 * input, each output sample is the shaping factor times the constant, so expectations read
 * directly as factors.
 */
#include "extraction/ResultShaping.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> constantBuffer (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);

    return buffer;
}
}

TEST (ResultShaping, FadeInRisesUpToTheSampleBeforeTheOnset)
{
    auto buffer = constantBuffer (2, 8, 1.0f);
    // Onset 5 fades samples 0..4. The expected values equal (1 − cos(π i / 4)) / 2; for example, i
    // = 1 gives (1 − 0.7071) / 2 = 0.1464.
    fadeInBeforeOnset (buffer, 5); // X = 4

    const float expected[] = { 0.0f, 0.14644661f, 0.5f, 0.85355339f, 1.0f, 1.0f, 1.0f, 1.0f };

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (buffer.getSample (c, i), expected[i], 1e-6f) << "channel " << c << " sample " << i;
}

TEST (ResultShaping, FadeInEdgeCases)
{
    // No onset, or an onset at sample 1: nothing to fade.
    for (int onset : { 0, 1 })
    {
        auto buffer = constantBuffer (1, 4, 0.5f);
        fadeInBeforeOnset (buffer, onset);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (buffer.getSample (0, i), 0.5f);
    }

    // An onset beyond the end fades the whole buffer in, without reading past it.
    auto buffer = constantBuffer (1, 4, 1.0f);
    // Sample 2 at 0.5 on a 4-sample buffer matches the same ramp over 0..4 that onset 5 gives. So
    // the fade length is bounded by the buffer size, not stretched towards sample 99.
    fadeInBeforeOnset (buffer, 100);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_NEAR (buffer.getSample (0, 2), 0.5f, 1e-6f);
    EXPECT_LT (buffer.getSample (0, 3), 1.0f);
}

TEST (ResultShaping, ExtendWithSilenceKeepsTheContent)
{
    auto buffer = constantBuffer (2, 3, 0.25f);
    extendWithSilence (buffer, 7);
    ASSERT_EQ (buffer.getNumSamples(), 7);
    ASSERT_EQ (buffer.getNumChannels(), 2);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (buffer.getSample (c, i), 0.25f);
        for (int i = 3; i < 7; ++i)
            EXPECT_EQ (buffer.getSample (c, i), 0.0f);
    }

    auto longer = constantBuffer (1, 10, 0.25f);
    // A target shorter than the buffer leaves it at 10 samples; extending never truncates.
    extendWithSilence (longer, 7);
    EXPECT_EQ (longer.getNumSamples(), 10);
}

TEST (ResultShaping, LimitToUnitPeakScalesOnlyLoudBuffers)
{
    auto loud = constantBuffer (2, 4, 0.5f);
    loud.setSample (1, 2, -2.0f);
    // The peak of 2 gives a factor of 0.5 across both channels: −2 becomes −1 and 0.5 becomes
    // 0.25.
    limitToUnitPeak (loud);
    EXPECT_FLOAT_EQ (loud.getSample (1, 2), -1.0f);
    EXPECT_FLOAT_EQ (loud.getSample (0, 0), 0.25f);

    auto quiet = constantBuffer (1, 4, 0.5f);
    limitToUnitPeak (quiet);
    EXPECT_EQ (quiet.getSample (0, 0), 0.5f);
}

TEST (ResultShaping, OutputGain)
{
    struct Case
    {
        double decibels;
        float factor;
    };

    // The factors are 10^(dB / 20); −99 dB gives 1.12e-5, while −100 dB and below give exact
    // silence.
    for (const auto& testCase : { Case { 0.0, 1.0f }, Case { -6.0, 0.50118723f }, Case { 6.0, 1.9952623f },
                                  Case { -100.0, 0.0f }, Case { -150.0, 0.0f }, Case { -99.0, 1.1220185e-5f } })
    {
        auto buffer = constantBuffer (2, 3, 0.8f);
        applyOutputGain (buffer, testCase.decibels);

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (buffer.getSample (c, 1), 0.8f * testCase.factor, 1e-6f) << testCase.decibels << " dB";
    }
}
