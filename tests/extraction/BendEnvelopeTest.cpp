#include "extraction/BendEnvelope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
struct BendCase
{
    double value;
    double bend;
    double expected;
};

class BendEnvelopeCases : public ::testing::TestWithParam<BendCase>
{
};
}

TEST_P (BendEnvelopeCases, PushesTheValueByTheBend)
{
    const auto testCase = GetParam();
    const auto bent = bendEnvelope ({ testCase.value }, 0.0, 1.0, { testCase.bend }, 0.0, 1.0);
    ASSERT_EQ (bent.size(), 1u);
    EXPECT_NEAR (bent[0], testCase.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (
    UnitRanges, BendEnvelopeCases,
    ::testing::Values (BendCase { 0.3, 0.5, 0.3 },   // the middle of the bend range keeps the value
                       BendCase { 0.3, 1.0, 1.0 },   // the top gives the maximum
                       BendCase { 0.3, 0.0, 0.0 },   // the bottom gives the minimum
                       BendCase { 0.3, 0.75, 0.65 }, // half way up from the value
                       BendCase { 0.3, 0.25, 0.15 }, // half way down from the value
                       BendCase { 1.5, 0.5, 1.0 },   // values are limited to the range first
                       BendCase { -0.2, 0.5, 0.0 },
                       BendCase { -0.2, 0.75, 0.5 }));

TEST (BendEnvelope, UsesBothRanges)
{
    // Values 50..150, bends -1..1: a bend of 0 is the middle, 0.5 three quarters up.
    const auto bent = bendEnvelope ({ 100.0, 100.0, 100.0, 60.0 }, 50.0, 150.0,
                                    { 0.0, 0.5, -1.0, -0.5 }, -1.0, 1.0);
    ASSERT_EQ (bent.size(), 4u);
    EXPECT_NEAR (bent[0], 100.0, 1e-12);
    EXPECT_NEAR (bent[1], 125.0, 1e-12);
    EXPECT_NEAR (bent[2], 50.0, 1e-12);
    EXPECT_NEAR (bent[3], 55.0, 1e-12);
}

TEST (BendEnvelope, RejectsVectorsOfDifferentLengths)
{
    try
    {
        bendEnvelope ({ 0.1, 0.2 }, 0.0, 1.0, { 0.5 }, 0.0, 1.0);
        FAIL() << "no error raised";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ (error.what(), "Envelopes must have the same length");
    }

    EXPECT_TRUE (bendEnvelope ({}, 0.0, 1.0, {}, 0.0, 1.0).empty());
}
