/*
 * Checks planExtractionRegion, which turns a selection given in file samples into a read range
 * clamped to the file, plus the selection's start and end inside that range. A table of selections
 * pins exact numbers at 44.1 kHz. A second test lists inputs that leave no selection. A seeded
 * random sweep checks the bounds that every plan must keep.
 */
#include "extraction/ExtractionRegion.h"

#include <gtest/gtest.h>

namespace
{
// Expected plan for one selection: readStart and readEnd are file positions, while start and end
// are offsets from readStart.
struct RegionCase
{
    const char* name;
    int startSample;
    int endSample;
    juce::int64 fileLength;
    juce::int64 readStart;
    juce::int64 readEnd;
    int start;
    int end;
};

class ExtractionRegionCases : public ::testing::TestWithParam<RegionCase>
{
};
}

// At 44.1 kHz the margins are 2205 samples and the longest selection 66150.
TEST_P (ExtractionRegionCases, PlansTheRead)
{
    const auto testCase = GetParam();
    const auto region = planExtractionRegion (testCase.startSample, testCase.endSample, testCase.fileLength, 44100.0);

    EXPECT_EQ (region.readStart, testCase.readStart) << testCase.name;
    EXPECT_EQ (region.readEnd, testCase.readEnd) << testCase.name;
    EXPECT_EQ (region.start, testCase.start) << testCase.name;
    EXPECT_EQ (region.end, testCase.end) << testCase.name;
}

// For "longer than 1.5 s" the end is cut to 1000 + 66150 = 67150. That makes readEnd 67150 + 2205
// = 69355, and end 67150 - 1 - 0 = 67149.
INSTANTIATE_TEST_SUITE_P (
    Selections, ExtractionRegionCases,
    ::testing::Values (
        // 50 ms on both sides; the analysed region stops one sample before the selection end.
        RegionCase { "inside the file", 10000, 20000, 100000, 7795, 22205, 2205, 12204 },
        RegionCase { "20 ms into the file", 882, 10000, 100000, 0, 12205, 882, 9999 },
        RegionCase { "at the file's start", 0, 10000, 100000, 0, 12205, 0, 9999 },
        // Reading stops one sample before the file's end.
        RegionCase { "at the file's end", 90000, 100000, 100000, 87795, 99999, 2205, 12204 },
        RegionCase { "longer than 1.5 s", 1000, 200000, 300000, 0, 69355, 1000, 67149 },
        RegionCase { "reaching past the file's end", 90000, 150000, 100000, 87795, 99999, 2205, 12204 },
        RegionCase { "starting before the file", -500, 5000, 100000, 0, 7205, 0, 4999 }));

TEST (ExtractionRegion, SelectionsWithNothingInsideTheFileHaveNoSelection)
{
    EXPECT_FALSE (planExtractionRegion (150000, 160000, 100000, 44100.0).hasSelection()); // past the end
    EXPECT_FALSE (planExtractionRegion (5000, 5000, 100000, 44100.0).hasSelection());     // empty
    EXPECT_FALSE (planExtractionRegion (6000, 5000, 100000, 44100.0).hasSelection());     // reversed
    EXPECT_FALSE (planExtractionRegion (-900, -100, 100000, 44100.0).hasSelection());     // before the start
    EXPECT_FALSE (planExtractionRegion (0, 1000, 0, 44100.0).hasSelection());             // empty file
    EXPECT_FALSE (planExtractionRegion (0, 1000, 1, 44100.0).hasSelection());
    EXPECT_FALSE (planExtractionRegion (0, 1000, 100000, 0.0).hasSelection());            // no rate
}

TEST (ExtractionRegion, NeverReachesOutsideTheFileOrTheRegionRead)
{
    // The seed is fixed, so each run draws the same 20000 trials.
    juce::Random random (7);

    for (int trial = 0; trial < 20000; ++trial)
    {
        const auto fileLength = (juce::int64) random.nextInt (200000);
        const int startSample = random.nextInt (400000) - 100000;
        // Half the trials end after the start. The rest draw the end independently, which yields
        // empty, reversed and out-of-file selections.
        const int endSample = random.nextBool() ? startSample + random.nextInt (100000)
                                                : random.nextInt (400000) - 100000;
        const double sampleRate = random.nextBool() ? 44100.0 : 96000.0;

        const auto region = planExtractionRegion (startSample, endSample, fileLength, sampleRate);

        ASSERT_GE (region.readStart, 0);
        ASSERT_LE (region.readStart, region.readEnd);
        // jmax keeps the bound at 0 for an empty file, where fileLength - 1 would be -1.
        ASSERT_LE (region.readEnd, juce::jmax ((juce::int64) 0, fileLength - 1));

        if (region.hasSelection())
        {
            ASSERT_GE (region.start, 0);
            ASSERT_LE (region.end, region.getLength());
            ASSERT_LE (region.end - region.start, (int) (1.5 * sampleRate));
            // The selection's start, offset back into file positions, must land on the requested
            // start clamped to the file's start.
            ASSERT_EQ (region.readStart + region.start, juce::jmax (0, startSample));
        }
    }
}
