/*
 * Checks how a list of values is resampled to a given count by cubic interpolation, and the
 * four-point formula behind it: empty and zero-count inputs, exact ends for uneven counts, and the
 * point form's values, tangents and input checks.
 */
#include "extraction/CubicInterpolation.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST (CubicInterpolation, ResamplesValues)
{
    // In these tables output i falls at i * (n - 1) / (count - 1) in input index space. For
    // example, three values over five outputs step by 0.5, so outputs 0, 2 and 4 land on the
    // inputs and the outputs between them are interpolated.
    const struct { std::vector<double> values; std::size_t count; std::vector<double> expected; } cases[] = {
        { { 0, 1 }, 3, { 0, 0.5, 1 } },
        { { 0, 1, 0 }, 5, { 0, 0.625, 1, 0.625, 0 } },
        { { 0, 1, 2, 3 }, 7, { 0, 0.375, 1, 1.5, 2, 2.625, 3 } },
        { { 2 }, 4, { 2, 2, 2, 2 } },
        { {}, 10, {} },
        { { 1, 2, 3 }, 0, {} },
        { {}, 0, {} },
        // A single output point takes the first value.
        { { 4, 5, 6 }, 1, { 4 } },
        // The same count reproduces the values.
        { { 3, -1, 4, 1, -5 }, 5, { 3, -1, 4, 1, -5 } },
    };

    for (const auto& c : cases)
    {
        const auto result = interpolateCubic (c.values, c.count);
        ASSERT_EQ (result.size(), c.expected.size()) << "count " << c.count;

        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_NEAR (result[i], c.expected[i], 1e-12) << "count " << c.count << " entry " << i;
    }
}

TEST (CubicInterpolation, EndsOnTheFirstAndLastValuesForAwkwardCounts)
{
    const std::vector<double> values { 0.3, 7.0, -2.0, 5.5, 1.25, 9.0, 4.0 };

    // These counts do not divide the six steps between the values evenly, so the ends are checked
    // only against the first and last values.
    for (const std::size_t count : { 2u, 3u, 10u, 77u, 1001u, 48000u })
    {
        const auto result = interpolateCubic (values, count);
        ASSERT_EQ (result.size(), count);
        EXPECT_NEAR (result.front(), values.front(), 1e-9) << count;
        EXPECT_NEAR (result.back(), values.back(), 1e-9) << count;
    }
}

TEST (CubicInterpolation, PointPassesThroughTheInnerPointsWithDoubledTangents)
{
    const std::vector<double> points { 1.0, 2.0, 4.0, 8.0 };

    EXPECT_DOUBLE_EQ (interpolateCubicPoint (points, 0.0), 2.0);
    EXPECT_DOUBLE_EQ (interpolateCubicPoint (points, 1.0), 4.0);

    // a0 = 8 - 4 - 1 + 2 = 5, a1 = 1 - 2 - 5 = -6, a2 = 4 - 1 = 3.
    EXPECT_DOUBLE_EQ (interpolateCubicPoint (points, 0.5), 5 * 0.125 - 6 * 0.25 + 3 * 0.5 + 2);

    // A central difference with a step of 1e-6. At mu 0 the slope is p2 - p0 = 3, twice the usual
    // average-of-neighbours tangent.
    const auto slope = [&] (double mu) { return (interpolateCubicPoint (points, mu + 1e-6) - interpolateCubicPoint (points, mu - 1e-6)) / 2e-6; };
    EXPECT_NEAR (slope (0.0), 4.0 - 1.0, 1e-5);
    EXPECT_NEAR (slope (1.0), 8.0 - 2.0, 1e-5);
}

TEST (CubicInterpolation, PointNeedsFourValues)
{
    // Fewer than four points cannot form the p0..p3 window, and the function reports this with
    // std::out_of_range.
    EXPECT_THROW (interpolateCubicPoint ({ 1.0, 2.0, 3.0 }, 0.5), std::out_of_range);
    EXPECT_THROW (interpolateCubicPoint ({}, 0.0), std::out_of_range);
}
