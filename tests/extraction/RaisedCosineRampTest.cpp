/*
 * Tests raisedCosineRamp(x, start, length), which is 0 up to start, 1 from start + length on, and
 * a half cosine in between; a length of 0 or less turns it into a step.
 */
#include "extraction/RaisedCosineRamp.h"

#include <gtest/gtest.h>

TEST (RaisedCosineRamp, RisesFromStartOverLength)
{
    // Worked case with start 10 and length 20: x = 15 gives (1 - cos(π/4)) / 2 ≈ 0.1464, and x =
    // 20 gives (1 - cos(π/2)) / 2 = 0.5.
    const struct { double x, expected; } cases[] = {
        { -100.0, 0.0 }, { 5.0, 0.0 }, { 10.0, 0.0 }, { 15.0, 0.1464466094067262 }, { 20.0, 0.5 },
        { 25.0, 0.8535533905932737 }, { 30.0, 1.0 }, { 31.0, 1.0 }, { 1.0e9, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (raisedCosineRamp (c.x, 10.0, 20.0), c.expected, 1e-12) << "x = " << c.x;

    // At the ramp's end the result must be exactly 1, not merely close to it.
    EXPECT_EQ (raisedCosineRamp (30.0, 10.0, 20.0), 1.0);
}

TEST (RaisedCosineRamp, WithoutLengthIsAStepAfterStart)
{
    // Without a length, x equal to start still gives 0, and only a larger x gives 1.
    for (const auto length : { 0.0, -5.0 })
    {
        EXPECT_EQ (raisedCosineRamp (9.0, 10.0, length), 0.0);
        EXPECT_EQ (raisedCosineRamp (10.0, 10.0, length), 0.0);
        EXPECT_EQ (raisedCosineRamp (10.5, 10.0, length), 1.0);
    }
}
