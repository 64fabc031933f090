#include "extraction/Extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using Buffer = juce::AudioBuffer<float>;

Buffer bufferOf (const std::vector<float>& samples)
{
    Buffer buffer (1, static_cast<int> (samples.size()));

    for (size_t i = 0; i < samples.size(); ++i)
        buffer.setSample (0, static_cast<int> (i), samples[i]);

    return buffer;
}

class HalfPeriodTracking : public ::testing::Test
{
protected:
    Extractor extractor;
};
}

TEST_F (HalfPeriodTracking, CleaningMergesRejectedRuns)
{
    const std::vector<int> boundaries { 100, 200, 300, 305, 400, 500, 502, 504, 600, 700, 701, 702, 703, 800, 900 };

    // The 5 and the following 95 join the 100 before them; the pair of 2s is shared between
    // 100 and 96; the three 1s become one entry of 3.
    EXPECT_EQ (extractor.cleanHalfPeriods (boundaries, 150, 1.0),
               (std::vector<int> { 100, 100, 200, 102, 98, 100, 3, 97, 100 }));

    // Intervals that end at or before the onset stay, however short.
    EXPECT_EQ (extractor.cleanHalfPeriods (boundaries, 900, 1.0),
               (std::vector<int> { 100, 100, 100, 5, 95, 100, 2, 2, 96, 100, 1, 1, 1, 97, 100 }));
    EXPECT_EQ (extractor.cleanHalfPeriods (boundaries, 702, 1.0),
               (std::vector<int> { 100, 100, 100, 5, 95, 100, 2, 2, 96, 100, 1, 99, 100 }));
}

TEST_F (HalfPeriodTracking, CleaningCases)
{
    const struct { const char* name; std::vector<int> boundaries; int onset; double rateFactor; std::vector<int> expected; } cases[] = {
        { "rejected last interval gives half to the one before", { 100, 200, 300, 302 }, 0, 1.0, { 100, 100, 101 } },
        { "rejected run reaching the end", { 100, 200, 300, 302, 305, 306 }, 0, 1.0, { 100, 100, 103 } },
        // A rejected run followed directly by an accepted last entry is merged like any other.
        { "single rejection before an accepted last entry", { 100, 200, 300, 305, 400 }, 150, 1.0, { 100, 100, 200 } },
        { "pair before an accepted last entry", { 100, 200, 300, 302, 304, 400 }, 150, 1.0, { 100, 100, 102, 98 } },
        { "triple before an accepted last entry", { 100, 200, 300, 301, 302, 303, 400 }, 150, 1.0, { 100, 100, 100, 3, 97 } },
        { "odd pair length shares the extra sample", { 100, 200, 300, 302, 305, 400 }, 150, 1.0, { 100, 100, 102, 98 } },
        // After an absorbed wiggle the entry that moves up is examined again.
        { "wiggle then run", { 100, 200, 203, 300, 302, 304, 400 }, 150, 1.0, { 100, 202, 98 } },
        // Long references use the ratio 0.6: at 44.1 kHz 250 * 0.6 = 150 rejects 149 but not 151.
        { "ratio above the long limit", { 250, 500, 649, 900, 1150 }, 0, 1.0, { 250, 650, 250 } },
        { "accepted just above the ratio", { 250, 500, 651, 900, 1150 }, 0, 1.0, { 250, 250, 151, 249, 250 } },
        // At twice the rate the long limit is 400: 250 has the ratio 0.3 + 0.3 * 244^2 / 394^2.
        { "limits scale with the rate", { 250, 500, 649, 900, 1150 }, 0, 2.0, { 250, 250, 149, 251, 250 } },
        { "no boundaries", {}, 0, 1.0, {} },
        { "one boundary", { 42 }, 0, 1.0, { 42 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractor.cleanHalfPeriods (c.boundaries, c.onset, c.rateFactor), c.expected) << c.name;
}

TEST_F (HalfPeriodTracking, CleaningKeepsPositiveHalfPeriodsCoveringTheBuffer)
{
    // Random boundaries with frequent short gaps; the last interval is the longest, so it is
    // accepted and nothing is dropped at the end: the list must cover every sample.
    juce::Random random (1234);

    for (int trial = 0; trial < 2000; ++trial)
    {
        std::vector<int> boundaries;
        int position = 0;
        const auto count = 2 + random.nextInt (30);

        for (int i = 0; i < count; ++i)
        {
            position += random.nextBool() ? 1 + random.nextInt (4) : 20 + random.nextInt (300);
            boundaries.push_back (position);
        }

        position += 1000;
        boundaries.push_back (position);

        const auto onset = random.nextInt (position);
        const auto rateFactor = 0.5 + random.nextDouble() * 4.0;
        const auto cleaned = extractor.cleanHalfPeriods (boundaries, onset, rateFactor);

        ASSERT_FALSE (cleaned.empty());

        for (const auto h : cleaned)
            ASSERT_GT (h, 0) << "trial " << trial;

        ASSERT_EQ (std::accumulate (cleaned.begin(), cleaned.end(), 0), position) << "trial " << trial;
    }
}

TEST_F (HalfPeriodTracking, FindsTheHalfPeriodsOfASine)
{
    // 441 Hz at 44.1 kHz: sign changes every 50 samples; the appended last index repeats the
    // last sign change, and that empty interval disappears.
    std::vector<float> samples (1001);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * (static_cast<double> (i) + 0.5) / 100.0));

    EXPECT_EQ (extractor.findHalfPeriods (bufferOf (samples), 0, 1.0), std::vector<int> (20, 50));

    // One sample shorter: the last interval runs to the last index.
    samples.resize (990);
    auto expected = std::vector<int> (19, 50);
    expected.push_back (39);
    EXPECT_EQ (extractor.findHalfPeriods (bufferOf (samples), 0, 1.0), expected);
}

TEST_F (HalfPeriodTracking, FindingEdgeCases)
{
    const struct { const char* name; std::vector<float> samples; std::vector<int> expected; } cases[] = {
        { "no sign change", { 0.5f, 0.25f, 1.0f, 0.1f }, {} },
        { "zeros break no sign change", { 1.0f, 0.0f, -1.0f, -1.0f }, {} },
        { "zeros between equal signs", { -1.0f, 0.0f, 0.0f, -2.0f }, {} },
        { "exactly one sign change", { 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f }, { 3, 3 } },
        { "sign change at the last sample", { 1.0f, 1.0f, -1.0f }, { 2, 2 } },
        { "one sample", { -1.0f }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractor.findHalfPeriods (bufferOf (c.samples), 0, 1.0), c.expected) << c.name;

    EXPECT_TRUE (extractor.findHalfPeriods (Buffer (0, 100), 0, 1.0).empty());
    EXPECT_TRUE (extractor.findHalfPeriods (Buffer (1, 0), 0, 1.0).empty());
}

TEST_F (HalfPeriodTracking, FindingReadsChannelZero)
{
    Buffer buffer (2, 6);
    for (int i = 0; i < 6; ++i)
    {
        buffer.setSample (0, i, i < 2 ? 1.0f : -1.0f);
        buffer.setSample (1, i, (i % 2) == 0 ? 1.0f : -1.0f);
    }

    EXPECT_EQ (extractor.findHalfPeriods (buffer, 0, 1.0), (std::vector<int> { 2, 3 }));
}
