#include "extraction/HalfPeriods.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

TEST (HalfPeriods, CumulativeSumGivesBoundaryPositions)
{
    EXPECT_EQ (cumulativeSum ({}), std::vector<int> {});
    EXPECT_EQ (cumulativeSum ({ 7 }), std::vector<int> { 7 });
    EXPECT_EQ (cumulativeSum ({ 100, 100, 200, 102, 98 }), (std::vector<int> { 100, 200, 400, 502, 600 }));
}

TEST (HalfPeriods, SmoothingExamples)
{
    const struct { std::vector<int> list; int onset; double rateFactor; std::vector<int> expected; } cases[] = {
        // Weights from 0.0025 upwards: barely moved.
        { { 40, 60, 100, 90, 130, 100, 80, 100, 100 }, 50, 1.0, { 40, 60, 99, 90, 129, 100, 80, 100, 100 } },
        // Weights 0.25 and 0.645, then 1 once the middle lies beyond 3000 samples.
        { { 400, 600, 1000, 900, 1300, 1000, 800, 1000, 1000 }, 0, 1.0, { 400, 600, 960, 938, 1000, 1000, 1020, 1000, 1000 } },
        // Half-periods that start at or before the onset keep their lengths.
        { { 400, 600, 1000, 900, 1300, 1000, 800, 1000, 1000 }, 100000, 1.0, { 400, 600, 1000, 900, 1300, 1000, 800, 1000, 1000 } },
        // Fewer than five entries: unchanged.
        { { 10, 500, 3, 90 }, 0, 1.0, { 10, 500, 3, 90 } },
        { { 10, 20 }, 0, 1.0, { 10, 20 } },
    };

    for (const auto& c : cases)
    {
        auto list = c.list;
        smoothHalfPeriods (list, c.onset, c.rateFactor);
        EXPECT_EQ (list, c.expected) << "onset " << c.onset;
    }
}

TEST (HalfPeriods, SmoothingFadeScalesWithTheRate)
{
    // At twice the rate the fade lasts 6000 samples, so the second example is blended less.
    std::vector<int> atRate { 400, 600, 1000, 900, 1300, 1000, 800, 1000, 1000 };
    smoothHalfPeriods (atRate, 0, 2.0);
    EXPECT_EQ (atRate[2], 990); // 1000 + (-40 * 1000^2 / 6000^2 = -1.1), truncated
}

TEST (HalfPeriods, SmoothingAndAppendingNeedTwoEntries)
{
    for (const auto& list : { std::vector<int> {}, std::vector<int> { 5 } })
    {
        auto copy = list;
        EXPECT_THROW (smoothHalfPeriods (copy, 0, 1.0), std::out_of_range);
        EXPECT_THROW (appendMeanHalfPeriods (copy, 1), std::out_of_range);
        EXPECT_EQ (copy, list);
    }
}

TEST (HalfPeriods, AppendsTheMeanOfTheLastTwo)
{
    const struct { std::vector<int> list; int count; int mean; std::vector<int> expected; } cases[] = {
        { { 100, 101 }, 4, 100, { 100, 101, 100, 100, 100, 100 } },
        { { 7, 50, 60 }, 1, 55, { 7, 50, 60, 55 } },
        { { 50, 60 }, 0, 55, { 50, 60 } },
        { { 50, 60 }, -3, 55, { 50, 60 } },
    };

    for (const auto& c : cases)
    {
        auto list = c.list;
        EXPECT_EQ (appendMeanHalfPeriods (list, c.count), c.mean);
        EXPECT_EQ (list, c.expected);
    }
}

TEST (HalfPeriods, VariableAverageWithFixedWindowAndWeight)
{
    const std::vector<int> list { 3, 6, 9 };
    const auto window = [] (int windowLength) { return [windowLength] (int, int) { return windowLength; }; };
    const auto weight = [] (double g) { return [g] (int, int, int) { return g; }; };

    // Weight 0 keeps every entry, whatever the window.
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (6), weight (0.0)), list);
    // Window 0 becomes 1: the entry alone.
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (0), weight (1.0)), list);
    // Windows 2 and 3 both span three entries; the ends repeat.
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (2), weight (1.0)), (std::vector<int> { 4, 6, 8 }));
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (3), weight (1.0)), (std::vector<int> { 4, 6, 8 }));
    // The running sum is truncated after every term: 3 + 3 + 4.5 -> 10, / 3 -> 3; 4.5 -> 4,
    // + 6 -> 10, + 7.5 -> 17, / 3 -> 5.
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (2), weight (0.5)), (std::vector<int> { 3, 5, 8 }));
    // A negative window counts as none.
    EXPECT_EQ (averageHalfPeriodsVariable (list, window (-3), weight (1.0)), list);
    EXPECT_EQ (averageHalfPeriodsVariable ({}, window (2), weight (1.0)), std::vector<int> {});
}

TEST (HalfPeriods, VariableAverageWithoutFunctionsThrows)
{
    const std::vector<int> list { 3, 6, 9 };
    EXPECT_THROW (averageHalfPeriodsVariable (list, {}, [] (int, int, int) { return 1.0; }), std::bad_function_call);
    EXPECT_THROW (averageHalfPeriodsVariable (list, [] (int, int) { return 1; }, {}), std::bad_function_call);
}

TEST (HalfPeriods, WindowAndWeightFollowTheRampOverEndPositions)
{
    // Ramp from 220 over 100 samples; factor 2 gives windows 0 to 6.
    const halfPeriodWindowLength window { 100, 220, { 100, 220, 275, 300, 320, 1000 }, 2.0 };
    const halfPeriodSmoothingWeight weight { 100, 220, { 100, 220, 275, 300, 320, 1000 }, 2.0 };

    const struct { int index, window; double weight; } cases[] = {
        { 0, 0, 0.0 }, { 1, 0, 0.0 }, { 2, 3, 0.5782172325201154 }, { 3, 5, 0.9045084971874737 }, { 4, 6, 1.0 }, { 5, 6, 1.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (window (12345, c.index), c.window) << c.index;
        EXPECT_NEAR (weight (c.index, 99, -7), c.weight, 1e-12) << c.index;
    }

    EXPECT_THROW (window (0, 6), std::out_of_range);
    EXPECT_THROW (weight (-1, 0, 0), std::out_of_range);
}

TEST (HalfPeriods, AveragingAfterOnset)
{
    // At 1000 Hz the window opens 220 samples after the onset and is fully open 100 later.
    const std::vector<int> early { 50, 40, 30, 20, 60, 15 };
    EXPECT_EQ (smoothHalfPeriodsAfterOnset (early, 0, 1000, 2.0), early);
    EXPECT_EQ (smoothHalfPeriodsAfterOnset ({ 300, 300, 300, 10 }, 1000, 1000, 2.0), (std::vector<int> { 300, 300, 300, 10 }));

    // Every half-period ends 320 samples or more after the onset: the mean of seven.
    EXPECT_EQ (smoothHalfPeriodsAfterOnset ({ 400, 10, 20, 30, 40, 50, 60 }, 0, 1000, 2.0),
               (std::vector<int> { 237, 185, 135, 87, 38, 45, 51 }));

    EXPECT_EQ (smoothHalfPeriodsAfterOnset ({}, 0, 44100, 2.0), std::vector<int> {});
}
