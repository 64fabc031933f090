/*
 * Checks the mapping between decibels and a 0 to 1 scale position in both directions: values below
 * -100 dB map to 0, values above 6 dB map to 1, -12 dB sits at the middle, and a round trip
 * returns the decibels.
 */
#include "extraction/LevelScale.h"

#include <gtest/gtest.h>

TEST (LevelScale, DecibelsToPosition)
{
    const struct { float decibels, position, tolerance; } cases[] = {
        { -120.0f, 0.0f, 0.0f }, { -100.0f, 0.0f, 0.0f }, { -60.0f, 0.0769231f, 1e-6f },
        { -48.0f, 0.1f, 1e-7f },  { -12.0f, 0.5f, 0.0f },   { 0.0f, 0.8333334f, 0.0f },
        { 6.0f, 1.0f, 0.0f },     { 12.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (decibelsToPosition (c.decibels), c.position, c.tolerance) << c.decibels << " dB";

    // The single-precision steps, not the nearest single to 5/6.
    EXPECT_EQ (decibelsToPosition (0.0f), 0.8333334f);
}

TEST (LevelScale, PositionToDecibels)
{
    const struct { float position, decibels, tolerance; } cases[] = {
        { -0.5f, -100.0f, 0.0f }, { 0.0f, -100.0f, 0.0f }, { 0.05f, -74.0f, 1e-4f }, { 0.1f, -48.0f, 1e-4f },
        { 0.3f, -30.0f, 1e-4f },  { 0.5f, -12.0f, 0.0f },  { 1.0f, 6.0f, 0.0f },     { 1.5f, 6.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (positionToDecibels (c.position), c.decibels, c.tolerance) << "position " << c.position;
}

TEST (LevelScale, RoundTripsAcrossTheScale)
{
    // Steps of 0.5 are exact in float, so the loop reaches 6.0 exactly and checks 211 levels.
    for (float decibels = -99.0f; decibels <= 6.0f; decibels += 0.5f)
        EXPECT_NEAR (positionToDecibels (decibelsToPosition (decibels)), decibels, 1e-3f);
}
