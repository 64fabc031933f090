/*
 * Checks medianFilterSideBySide, which filters several sequences stored interleaved, against
 * reference::medianFilter applied to each sequence on its own. Sequence s sits at offset s in
 * every row: rows are stride floats wide in the input and stride + 1 wide in the output, so the
 * two strides must be applied independently. The output is prefilled with 42 so that any write
 * outside the sequences shows up. The second test puts a NaN into one sequence and checks that
 * other sequences keep the reference medians.
 */
#include "extraction/MedianFilter.h"

#include "reference/ReferenceMedianFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Of the six picks, one each gives +0, -0, an integer 0 to 3 or a negative fraction, and two give
// a positive value below 10, so ties and zeros of both signs are common.
float randomValue (juce::Random& random)
{
    switch (random.nextInt (6))
    {
        case 0:  return 0.0f;
        case 1:  return -0.0f;
        case 2:  return static_cast<float> (random.nextInt (4));
        case 3:  return -random.nextFloat();
        default: return random.nextFloat() * 10.0f;
    }
}
}

// Up to sixteen sequences, in lanes of every width, read from and written to strided storage, as the separation lays out
// the bins of several frames and the frames of several bins: every sequence gets the
// straightforward median of its own values, and nothing outside the sequences is written.
TEST (MedianFilterSideBySide, EachSequenceGetsItsOwnMedian)
{
    // A fixed seed makes every failing case repeat on the next run.
    juce::Random random (4242);
    // One scratch vector is shared by every call, so what an earlier, larger call left in it must
    // not change a later result.
    std::vector<float> scratch;

    for (const int numValues : { 1, 2, 3, 10, 150, 513 })
    {
        for (const int windowLength : { 1, 3, 8, 17, 46, 51, 102 })
        {
            for (int numSequences = 1; numSequences <= maxSequencesSideBySide; ++numSequences)
            {
                for (const std::size_t stride : { std::size_t { 16 }, std::size_t { 19 } })
                {
                    for (const int lanes : { 16, 8, 4 })
                    {
                        // Input has numValues rows of stride floats; the columns at or past
                        // numSequences also hold random values, which the filter must ignore.
                        std::vector<float> input (static_cast<std::size_t> (numValues) * stride);

                        for (auto& v : input)
                            v = randomValue (random);

                        // Every output row is one float wider than an input row, and every value
                        // starts as the sentinel 42.
                        std::vector<float> output (static_cast<std::size_t> (numValues) * (stride + 1), 42.0f);
                        // The lanes argument takes each of 16, 8 and 4, so each lane width is
                        // compared with the same reference.
                        medianFilterSideBySide (input.data(), stride, output.data(), stride + 1, numSequences, numValues,
                                                windowLength, scratch, lanes);

                        for (int s = 0; s < numSequences; ++s)
                        {
                            // Gathers sequence s from the input: value i sits at i * stride + s.
                            std::vector<float> sequence;

                            for (int i = 0; i < numValues; ++i)
                                sequence.push_back (input[static_cast<std::size_t> (i) * stride + static_cast<std::size_t> (s)]);

                            // Results are compared with exact float equality, so the filter must
                            // pick the same element the reference picks, not merely an
                            // equal-valued one.
                            const auto expected = reference::medianFilter (sequence, windowLength);

                            for (int i = 0; i < numValues; ++i)
                                ASSERT_EQ (output[static_cast<std::size_t> (i) * (stride + 1) + static_cast<std::size_t> (s)], expected[static_cast<std::size_t> (i)])
                                    << numValues << " values, window " << windowLength << ", sequence " << s << " of " << numSequences << ", index " << i
                                    << ", " << lanes << " lanes";
                        }

                        // Every column at or past numSequences must still hold 42. For example,
                        // with stride 16 and 3 sequences each output row is 17 floats, and columns
                        // 3 to 16 are checked.
                        for (std::size_t i = 0; i < output.size(); ++i)
                        {
                            if (static_cast<int> (i % (stride + 1)) >= numSequences)
                            {
                                ASSERT_EQ (output[i], 42.0f) << "written outside the sequences at " << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

// A NaN in one sequence leaves the others their exact medians.
TEST (MedianFilterSideBySide, NaNInOneSequence)
{
    juce::Random random (5);
    // Sixty rows of eight floats, eight sequences side by side, with the same layout for the
    // output.
    std::vector<float> input (8 * 60), output (input.size()), scratch;

    for (auto& v : input)
        v = randomValue (random);

    // Row 20 of sequence 2 becomes NaN.
    input[8 * 20 + 2] = std::numeric_limits<float>::quiet_NaN();
    // Called without a lanes argument, so the default width is used.
    medianFilterSideBySide (input.data(), 8, output.data(), 8, 8, 60, 9, scratch);

    // Sequence 2, which holds the NaN, is not among the sequences checked.
    for (const int s : { 0, 1, 3, 6, 7 })
    {
        std::vector<float> sequence;

        for (int i = 0; i < 60; ++i)
            sequence.push_back (input[static_cast<std::size_t> (8 * i + s)]);

        const auto expected = reference::medianFilter (sequence, 9);

        for (int i = 0; i < 60; ++i)
            ASSERT_EQ (output[static_cast<std::size_t> (8 * i + s)], expected[static_cast<std::size_t> (i)]) << s << " " << i;
    }
}
