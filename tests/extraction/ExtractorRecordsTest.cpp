/*
 * Checks an Extractor's state records: a new engine reports failure with an empty message, empty
 * buffers, no reader and 44.1 kHz rates; a status is read back as set; and each buffer getter
 * hands out a buffer whose edits leave the stored one untouched.
 */
#include "extraction/Extractor.h"

#include <gtest/gtest.h>

TEST (ExtractorRecords, NewEngineStartsEmpty)
{
    Extractor extractor;

    const auto status = extractor.getStatus();
    EXPECT_FALSE (status.success);
    EXPECT_TRUE (status.message.isEmpty());
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), 0);
    EXPECT_EQ (extractor.getResult().getNumSamples(), 0);
    EXPECT_EQ (extractor.getResampledResult().getNumSamples(), 0);
    EXPECT_FALSE (extractor.hasReader());
    // Both rates default to 44100 before any file or host rate is given.
    EXPECT_EQ (extractor.getFileSampleRate(), 44100.0);
    EXPECT_EQ (extractor.getHostSampleRate(), 44100.0);
    EXPECT_FALSE (extractor.isBusy());
    EXPECT_FALSE (extractor.isWorkPending());
}

TEST (ExtractorRecords, StatusRoundTrips)
{
    Extractor extractor;
    extractor.setStatus ({ false, "the selected area is too short" });
    const auto status = extractor.getStatus();
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "the selected area is too short");
}

TEST (ExtractorRecords, ResultGettersReturnIndependentCopies)
{
    Extractor extractor;
    juce::AudioBuffer<float> buffer (2, 16);
    // Clearing first leaves channel 1, sample 3 as the only non-zero value to follow.
    buffer.clear();
    buffer.setSample (1, 3, 0.5f);

    extractor.setResult (buffer);
    extractor.setResampledResult (buffer);
    extractor.setAnalysedRegion (buffer);

    auto copies = { extractor.getResult(), extractor.getResampledResult(), extractor.getAnalysedRegion() };
    for (auto copy : copies)
    {
        ASSERT_EQ (copy.getNumChannels(), 2);
        ASSERT_EQ (copy.getNumSamples(), 16);
        EXPECT_EQ (copy.getSample (1, 3), 0.5f);
        // Overwriting with -1 here must not reach the engine, which still gives 0.5 below.
        copy.setSample (1, 3, -1.0f);
    }

    EXPECT_EQ (extractor.getResult().getSample (1, 3), 0.5f);
    EXPECT_EQ (extractor.getResampledResult().getSample (1, 3), 0.5f);
    EXPECT_EQ (extractor.getAnalysedRegion().getSample (1, 3), 0.5f);
}
