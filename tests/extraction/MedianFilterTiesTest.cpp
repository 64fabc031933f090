#include "extraction/MedianFilter.h"

#include "reference/ReferenceMedianFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Long runs of equal values, both zeros, infinities and the separation's window lengths: the
// running median must give the values of the straightforward one (a zero of either sign
// counts as equal, as the partial sort compares them).
TEST (MedianFilterTies, RunsSignedZerosAndInfinities)
{
    juce::Random random (99);
    std::vector<float> scratch;
    const float palette[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e-40f };

    for (const int size : { 2, 7, 64, 150, 513, 1025 })
    {
        for (const int windowLength : { 3, 15, 17, 33, 46, 51, 102 })
        {
            std::vector<float> input (static_cast<size_t> (size));
            float current = 0.0f;

            for (auto& v : input)
            {
                if (random.nextInt (5) == 0)
                    current = palette[random.nextInt (8)];

                v = random.nextInt (6) == 0 ? random.nextFloat() : current;
            }

            std::vector<float> output (input.size(), 42.0f);
            medianFilter (input.data(), size, output.data(), windowLength, scratch);
            const auto expected = reference::medianFilter (input, windowLength);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (output[i], expected[i]) << "size " << size << ", window " << windowLength << ", index " << i;
        }
    }
}

// Data without an order (NaN) still yields one value per input and touches nothing else.
TEST (MedianFilterTies, NaNDataKeepsItsShape)
{
    std::vector<float> input (40, 1.0f);
    input[7] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> output (input.size() + 1, 42.0f), scratch;

    medianFilter (input.data(), static_cast<int> (input.size()), output.data(), 5, scratch);

    EXPECT_EQ (output.back(), 42.0f);
    EXPECT_EQ (output.front(), 1.0f);
    EXPECT_EQ (output[30], 1.0f);
}
