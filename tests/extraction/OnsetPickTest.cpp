/*
 * Tests pickOnset on functions stored in channel 0 of a two-channel buffer. The cases show that
 * the onset is the first index after 0 whose value reaches the threshold. The peak is the first
 * later index whose value is lower than the one before it. Each is 0 when no such index exists.
 */
#include "extraction/OnsetPick.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Only channel 0 gets the values; channel 1 stays zero.
juce::AudioBuffer<float> onsetFunction (const std::vector<float>& values)
{
    juce::AudioBuffer<float> buffer (2, static_cast<int> (values.size()));
    buffer.clear();

    for (size_t i = 0; i < values.size(); ++i)
        buffer.setSample (0, static_cast<int> (i), values[i]);

    return buffer;
}

// One case: a label for failure messages, the function's values, and the expected onset and peak
// indices.
struct PickCase
{
    const char* name;
    std::vector<float> values;
    int onset;
    int peak;
};

// An empty fixture, needed only so that the cases can be passed as parameters.
class OnsetPickCases : public ::testing::TestWithParam<PickCase>
{
};
}

TEST_P (OnsetPickCases, FindsOnsetAndPeak)
{
    const auto testCase = GetParam();
    const auto position = pickOnset (onsetFunction (testCase.values));
    EXPECT_EQ (position.onset, testCase.onset) << testCase.name;
    EXPECT_EQ (position.peak, testCase.peak) << testCase.name;
}

// Case "rise then fall": 50 at index 1 reaches the threshold, and 55 at index 3 is the first value
// below its predecessor, giving onset 1 and peak 3.
INSTANTIATE_TEST_SUITE_P (
    Functions, OnsetPickCases,
    ::testing::Values (PickCase { "rise then fall", { 0.0f, 50.0f, 60.0f, 55.0f }, 1, 3 },
                       PickCase { "index 0 is never the onset", { 100.0f, 10.0f, 50.0f, 49.0f }, 2, 3 },
                       PickCase { "a plateau is no fall", { 0.0f, 50.0f, 50.0f, 49.0f }, 1, 3 },
                       PickCase { "nothing reaches the threshold", { 0.0f, 40.0f, 30.0f }, 0, 0 },
                       PickCase { "never falls after the onset", { 0.0f, 41.0f, 42.0f, 42.0f }, 1, 0 },
                       // 40.96 in single precision lies just below 40.96 in double precision.
                       PickCase { "compared in double precision", { 0.0f, 40.96f, 40.97f, 1.0f }, 2, 3 },
                       PickCase { "the onset at the last sample", { 0.0f, 1.0f, 45.0f }, 2, 0 }));

// Both a buffer without channels and one without samples give 0 and 0, the same as the result when
// no value reaches the threshold.
TEST (OnsetPick, EmptyFunctionsHaveNoOnset)
{
    const auto none = pickOnset (juce::AudioBuffer<float>());
    EXPECT_EQ (none.onset, 0);
    EXPECT_EQ (none.peak, 0);

    const auto empty = pickOnset (juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (empty.onset, 0);
    EXPECT_EQ (empty.peak, 0);
}
