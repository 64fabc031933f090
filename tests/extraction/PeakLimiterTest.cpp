#include "extraction/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PeakLimiter, WindowPeaksLookAheadAndLaterWindowsOverwrite)
{
    // Without smoothing (times of 0) the output shows the gain of each window peak.
    const std::vector<double> input { 0.5, 0.5, 0.5, 8, 0.5, 0.5, 0.5, 0.5 };

    const struct { int window, hop; double threshold; std::vector<double> expected; } cases[] = {
        // Every window starting at 0 … 3 reaches the 8.
        { 4, 1, 0.0, { 0.0625, 0.0625, 0.0625, 1, 0.5, 0.5, 0.5, 0.5 } },
        { 4, 4, 0.0, { 0.0625, 0.0625, 0.0625, 1, 0.5, 0.5, 0.5, 0.5 } },
        { 2, 2, 0.0, { 0.5, 0.5, 0.0625, 1, 0.5, 0.5, 0.5, 0.5 } },
        // The window from 4 overwrites the end of the window from 2.
        { 3, 2, 0.0, { 0.5, 0.5, 0.0625, 1, 0.5, 0.5, 0.5, 0.5 } },
        { 8, 8, 0.0, { 0.0625, 0.0625, 0.0625, 1, 0.0625, 0.0625, 0.0625, 0.0625 } },
        // A threshold of +6.02 dB brings the 8 down to 2.
        { 4, 1, 20.0 * std::log10 (2.0), { 0.125, 0.125, 0.125, 2, 0.5, 0.5, 0.5, 0.5 } },
    };

    for (const auto& c : cases)
    {
        const auto result = limiterGainEnvelope (input, c.threshold, 0.0, 0.0, 44100.0, c.window, c.hop);
        ASSERT_EQ (result.size(), input.size());

        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_NEAR (result[i], c.expected[i], 1e-12) << "window " << c.window << " hop " << c.hop << " sample " << i;
    }
}

TEST (PeakLimiter, SilenceKeepsUnitGain)
{
    // Positions whose window peak is 0 keep gain 1.
    const std::vector<double> input { 0, 0, 0, 8, 0, 0, 0, 0 };
    const auto result = limiterGainEnvelope (input, 0.0, 0.0, 0.0, 44100.0, 4, 1);
    EXPECT_EQ (result, (std::vector<double> { 0, 0, 0, 1, 0, 0, 0, 0 }));
}

TEST (PeakLimiter, GainIsSmoothedWithSeparateRiseAndFall)
{
    const auto e = std::exp (-1.0);

    // Falling gain with a time constant of one sample: s = (1 - e) g + e s.
    const auto falling = limiterGainEnvelope ({ 1, 4, 4 }, 0.0, 1.0, 1.0, 1.0, 1, 1);
    const auto s1 = (1 - e) * 0.25 + e * 1.0;
    const auto s2 = (1 - e) * 0.25 + e * s1;
    EXPECT_NEAR (falling[0], 1.0, 1e-12);
    EXPECT_NEAR (falling[1], 4 * s1, 1e-12);
    EXPECT_NEAR (falling[2], 4 * s2, 1e-12);

    // A fast rise and a slow fall: the gain jumps back up at once.
    const auto rising = limiterGainEnvelope ({ 4, 1, 1 }, 0.0, 1e-9, 1.0, 1.0, 1, 1);
    EXPECT_NEAR (rising[0], 1.0, 1e-12);
    EXPECT_NEAR (rising[1], 1.0, 1e-12);

    const auto slowRise = limiterGainEnvelope ({ 4, 1, 1 }, 0.0, 1.0, 1e-9, 1.0, 1, 1);
    EXPECT_NEAR (slowRise[1], (1 - e) * 1.0 + e * 0.25, 1e-12);
}

TEST (PeakLimiter, EdgeCases)
{
    EXPECT_TRUE (limiterGainEnvelope ({}, 0.0, 0.01, 0.01, 44100.0, 2048, 512).empty());

    // Window and hop below one sample count as one: no endless loop.
    const auto result = limiterGainEnvelope ({ 2, -4, 0.5 }, 0.0, 0.0, 0.0, 44100.0, 0, 0);
    EXPECT_EQ (result, (std::vector<double> { 1, -1, 0.5 }));
}
