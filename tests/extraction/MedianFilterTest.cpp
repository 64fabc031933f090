/*
 * Tests medianFilter: its vector form on hand-worked cases, and its pointer form, which uses
 * scratch storage, against reference::medianFilter. The sweep covers every size up to 80 with
 * windows below 1 and above the size. A final case passes the same vector as input and output.
 */
#include "extraction/MedianFilter.h"

#include "reference/ReferenceMedianFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
// The output starts as two values of 99 whatever the input size, so equality with the expected
// vector also checks that the vector form resizes its output to the input's length.
std::vector<float> median (const std::vector<float>& input, int windowLength)
{
    std::vector<float> output { 99.0f, 99.0f };
    medianFilter (input, output, windowLength);
    return output;
}

// Values with repeats, zeros and negative entries, as the spectra's edge bins have.
std::vector<float> randomValues (juce::Random& random, int size)
{
    // One pick in four each gives zero, an integer 0 to 4 or a negative fraction, and otherwise a
    // value below 10.
    std::vector<float> values (static_cast<std::size_t> (size));

    for (auto& v : values)
    {
        switch (random.nextInt (4))
        {
            case 0:  v = 0.0f; break;
            case 1:  v = static_cast<float> (random.nextInt (5)); break;
            case 2:  v = -random.nextFloat(); break;
            default: v = random.nextFloat() * 10.0f; break;
        }
    }

    return values;
}
}

// Worked case: {5, 1, 4, 2, 3} with window 3 gives index 0 the median of {0, 5, 1}, which is 1,
// and index 4 the median of {2, 3, 0}, which is 2.
TEST (MedianFilter, KnownCases)
{
    const struct
    {
        std::vector<float> input;
        int windowLength;
        std::vector<float> expected;
    } cases[] = {
        { { 5, 1, 4, 2, 3 }, 3, { 1, 4, 2, 3, 2 } },  // zeros beyond both ends take part
        { { 5, 1, 4, 2, 3 }, 4, { 1, 4, 2, 3, 2 } },  // even lengths lose one
        { { 5, 1, 4, 2, 3 }, 51, { 1, 4, 2, 3, 2 } }, // no longer than n - 1, made odd: 3
        { { 3, 1, 2 }, 3, { 3, 1, 2 } },              // min(3, 2) made odd: 1
        { { 5, 1, 4, 2, 3, 7, 6 }, 5, { 1, 2, 3, 3, 4, 3, 3 } },
        { { 2.5f }, 3, { 2.5f } },                    // too few values: the data itself
        { { 4, 1, 3 }, 0, { 4, 1, 3 } },              // a window below 1 acts as 1
        { {}, 5, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (median (c.input, c.windowLength), c.expected) << "window " << c.windowLength;
}

// Windows run from -1 to size + 3, so every clamping rule from the known cases is met at every
// size.
TEST (MedianFilter, RunningWindowMatchesTheStraightforwardMedian)
{
    juce::Random random (20240611);
    std::vector<float> scratch, fast;

    for (int size = 1; size <= 80; ++size)
    {
        const auto input = randomValues (random, size);

        for (int windowLength = -1; windowLength <= size + 3; ++windowLength)
        {
            const auto expected = reference::medianFilter (input, windowLength);
            // Prefilling with -1 makes any entry the filter skipped fail the comparison.
            fast.assign (input.size(), -1.0f);
            medianFilter (input.data(), size, fast.data(), windowLength, scratch);
            ASSERT_EQ (fast, expected) << "size " << size << ", window " << windowLength;
        }
    }

    // The lengths that the separation uses, from 8 kHz to 192 kHz.
    for (const int size : { 65, 129, 257, 513, 1025, 2049, 150, 300 })
        for (const int windowLength : { 2, 5, 8, 15, 17, 34, 46, 51, 68, 102, 204 })
        {
            // The longer inputs go through the vector form via median, so both forms are checked
            // against the reference.
            const auto input = randomValues (random, size);
            ASSERT_EQ (median (input, windowLength), reference::medianFilter (input, windowLength))
                << "size " << size << ", window " << windowLength;
        }
}

TEST (MedianFilter, SameVectorInAndOut)
{
    juce::Random random (7);
    auto values = randomValues (random, 200);
    const auto expected = reference::medianFilter (values, 17);

    // With input and output aliased, every value still has to come out as the reference gives on
    // the untouched data.
    medianFilter (values, values, 17);
    EXPECT_EQ (values, expected);
}
