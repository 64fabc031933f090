#include "ExtractionTestSupport.h"
#include "extraction/LevelScale.h"
#include "extraction/reference/ReferenceRequest.h"
#include "support/BufferChecks.h"

#include <gtest/gtest.h>

// The longest selection of a stereo kick with a snare burst and noise, every envelope on,
// extracted by the engine through a request, against the straightforward pipeline run on the
// same region: the analysed region, the result and the resampled result agree sample for
// sample, at 44.1 kHz (played at 48 kHz) and at 96 kHz (played at 44.1 kHz).
TEST (ExtractorReferencePipeline, LongestSelectionMatchesTheStraightforwardPipeline)
{
    for (const auto& [fileRate, hostRate] : { std::pair { 44100.0, 48000.0 }, { 96000.0, 44100.0 } })
    {
        SCOPED_TRACE (juce::String (fileRate) + " Hz");

        testing_support::SyntheticKick kick;
        kick.sampleRate = fileRate;
        kick.numChannels = 2;
        kick.lengthSeconds = 1.8;
        kick.snare = true;
        kick.noiseLevel = 0.01;

        testing_support::TemporaryFolder folder;
        const auto file = folder.getFile ("kick.wav");
        ASSERT_TRUE (testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), fileRate));

        Extractor extractor;
        extraction_testing::ChangeCounter changes (extractor);
        extractor.setFile (file);
        ASSERT_TRUE (extractor.hasReader());
        extractor.setHostSampleRate (hostRate);

        // 1.7 s from 50 ms in: the engine keeps its first 1.5 s.
        auto request = extraction_testing::Request::defaults (fileRate, static_cast<int> (0.05 * fileRate),
                                                              static_cast<int> (1.75 * fileRate));
        request.smoothRelease = true;
        request.sendTo (extractor);
        ASSERT_TRUE (changes.waitFor (1, 60000));

        const auto status = extractor.getStatus();
        ASSERT_TRUE (status.success) << status.message;

        // The same region, read the way the engine reads it.
        const auto region = reference::readRequestRegion (file, request);
        ASSERT_TRUE (region.error.isEmpty()) << region.error;

        const auto expected = reference::extractKick (region, hostRate, request);
        ASSERT_TRUE (expected.success) << expected.message;

        EXPECT_TRUE (testing_support::sameSamples (extractor.getAnalysedRegion(), expected.analysedRegion)) << "analysed region";
        EXPECT_TRUE (testing_support::sameSamples (extractor.getResult(), expected.result)) << "result";
        EXPECT_TRUE (testing_support::sameSamples (extractor.getResampledResult(), expected.resampledResult)) << "resampled result";
    }
}

namespace
{
// The engine's extraction of a request for a file, and the straightforward pipeline's.
struct Outcomes
{
    juce::AudioBuffer<float> result, resampledResult;
    reference::Extraction expected;
};

::testing::AssertionResult extractBoth (const juce::File& file, double hostRate, const extraction_testing::Request& request,
                                        reference::TableLengths lengths, Outcomes& outcomes)
{
    Extractor extractor;
    extraction_testing::ChangeCounter changes (extractor);
    extractor.setFile (file);
    extractor.setHostSampleRate (hostRate);
    request.sendTo (extractor);

    if (! changes.waitFor (1, 60000))
        return ::testing::AssertionFailure() << "no extraction";

    if (const auto status = extractor.getStatus(); ! status.success)
        return ::testing::AssertionFailure() << status.message;

    const auto region = reference::readRequestRegion (file, request);

    if (region.error.isNotEmpty())
        return ::testing::AssertionFailure() << region.error;

    outcomes.result = extractor.getResult();
    outcomes.resampledResult = extractor.getResampledResult();
    outcomes.expected = reference::extractKick (region, hostRate, request, lengths);

    if (! outcomes.expected.success)
        return ::testing::AssertionFailure() << "reference: " << outcomes.expected.message;

    return ::testing::AssertionSuccess();
}

// The request a processor makes for a file it has just loaded: the first 150 ms, its options
// and its default envelopes at the file's rate.
extraction_testing::Request onLoadRequest (double sampleRate)
{
    auto request = extraction_testing::Request::defaults (sampleRate, 0, static_cast<int> (sampleRate * 150.0 / 1000.0));
    request.smoothRelease = true;
    request.noiseEnabled = false;
    request.tonalEnabled = false;
    request.amplitudeEnabled = false;
    return request;
}
}

// The first extraction of a file with the default envelopes, the case the curves were made
// for, reads its tables at the lengths the request holds them: the kick is what the pipeline
// gives with those tables, sample for sample, with every envelope stage off or on.
TEST (ExtractorReferencePipeline, TheFirstExtractionWithTheDefaultEnvelopesReadsTheRequestedTables)
{
    for (const double fileRate : { 44100.0, 48000.0, 96000.0, 22050.0, 11025.0 })
    {
        for (const bool everyStage : { false, true })
        {
            SCOPED_TRACE (juce::String (fileRate) + " Hz" + (everyStage ? ", every envelope on" : ", the default options"));

            testing_support::TemporaryFolder folder;
            const auto file = extraction_testing::writeKickFile (folder, "kick.wav", fileRate, 2, true, 0.01, 0.6);

            auto request = onLoadRequest (fileRate);
            request.noiseEnabled = request.tonalEnabled = request.amplitudeEnabled = everyStage;

            Outcomes outcomes;
            ASSERT_TRUE (extractBoth (file, 48000.0, request, reference::TableLengths::asRequested, outcomes));
            EXPECT_TRUE (testing_support::sameSamples (outcomes.result, outcomes.expected.result)) << "result";
            EXPECT_TRUE (testing_support::sameSamples (outcomes.resampledResult, outcomes.expected.resampledResult)) << "resampled result";
        }
    }
}

// The same breakpoints in tables of other lengths, as results of other selections leave them
// (shorter than the cutoff curve, shorter than the result, far longer), give the same kick:
// every envelope is rendered over a length the request fixes. The envelopes are bent so that
// each stage's table shape shows.
TEST (ExtractorReferencePipeline, TableLengthsLeftByEarlierResultsDoNotChangeTheKick)
{
    const double fileRate = 44100.0;
    testing_support::TemporaryFolder folder;
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", fileRate, 2, true, 0.01, 1.2);

    const auto level = [] (float decibels) { return static_cast<double> (decibelsToPosition (decibels)); };

    auto request = extraction_testing::Request::defaults (fileRate, 2000, 32000);
    request.sensitivity.set (44100, 0.0, 1.0, { { 40, 0.5, 0.0 }, { 900, 0.8, 0.0 }, { 4000, 0.3, 0.0 } });
    request.noise.set (44100, 0.0, 1.0, { { 99, 0.2, 0.0 }, { 5200, 0.9, 0.0 } });
    request.tonal.set (44100, 0.0, 1.0, { { 18, 0.7, 0.0 }, { 3000, 0.1, 0.0 } });
    request.amplitude.set (44100, 0.0, 1.0, { { 18, level (0.0f), 0.0 }, { 2500, level (-9.0f), 0.0 }, { 5000, level (0.0f), 0.0 } });

    Outcomes first;
    ASSERT_TRUE (extractBoth (file, fileRate, request, reference::TableLengths::fixedByRequest, first));
    EXPECT_TRUE (testing_support::sameSamples (first.result, first.expected.result)) << "result";

    for (const int length : { 5300, 7938, 32000, 200000 })
    {
        SCOPED_TRACE ("tables of " + juce::String (length));
        auto other = request;

        for (auto* envelope : { &other.mix, &other.sensitivity, &other.noise, &other.tonal, &other.pitch, &other.amplitude })
            envelope->set (length, envelope->minValue, envelope->maxValue, envelope->segments);

        Outcomes outcomes;
        ASSERT_TRUE (extractBoth (file, fileRate, other, reference::TableLengths::fixedByRequest, outcomes));
        EXPECT_TRUE (testing_support::sameSamples (outcomes.result, first.result)) << "result";
        EXPECT_TRUE (testing_support::sameSamples (outcomes.resampledResult, first.resampledResult)) << "resampled result";
    }
}

// Breakpoints past every length the request fixes (a state of a longer result, or tables the
// editor never shortened) move to the end of the engine's own copies, the same way whatever
// the tables' length: the kick is the straightforward pipeline's with the breakpoints so moved.
TEST (ExtractorReferencePipeline, BreakpointsPastTheFixedLengthsMoveToTheirEnd)
{
    const double fileRate = 44100.0;
    testing_support::TemporaryFolder folder;
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", fileRate, 2, true, 0.01, 1.2);

    const auto level = [] (float decibels) { return static_cast<double> (decibelsToPosition (decibels)); };

    auto request = extraction_testing::Request::defaults (fileRate, 2000, 12000);
    request.sensitivity.set (200000, 0.0, 1.0, { { 40, 0.5, 0.0 }, { 150000, 0.9, 0.0 } });
    request.noise.set (200000, 0.0, 1.0, { { 99, 0.2, 0.0 }, { 150000, 1.0, 0.0 } });
    request.tonal.set (200000, 0.0, 1.0, { { 18, 0.7, 0.0 }, { 150000, 0.0, 0.0 } });
    request.amplitude.set (200000, 0.0, 1.0, { { 18, level (0.0f), 0.0 }, { 150000, level (-40.0f), 0.0 } });

    Outcomes first;
    ASSERT_TRUE (extractBoth (file, fileRate, request, reference::TableLengths::fixedByRequest, first));
    EXPECT_TRUE (testing_support::sameSamples (first.result, first.expected.result)) << "result";
    EXPECT_TRUE (testing_support::sameSamples (first.resampledResult, first.expected.resampledResult)) << "resampled result";

    // The far breakpoints count: at the tables' ends they bend every stage from its start on.
    Outcomes flat;
    auto withoutThem = request;

    for (auto* envelope : { &withoutThem.sensitivity, &withoutThem.noise, &withoutThem.tonal, &withoutThem.amplitude })
        envelope->set (200000, envelope->minValue, envelope->maxValue, { envelope->segments.front() });

    ASSERT_TRUE (extractBoth (file, fileRate, withoutThem, reference::TableLengths::fixedByRequest, flat));
    EXPECT_FALSE (testing_support::sameSamples (flat.result, first.result));

    // Tables of another length past the breakpoints give the same kick.
    auto longer = request;

    for (auto* envelope : { &longer.mix, &longer.sensitivity, &longer.noise, &longer.tonal, &longer.pitch, &longer.amplitude })
        envelope->set (150001, envelope->minValue, envelope->maxValue, envelope->segments);

    Outcomes outcomes;
    ASSERT_TRUE (extractBoth (file, fileRate, longer, reference::TableLengths::fixedByRequest, outcomes));
    EXPECT_TRUE (testing_support::sameSamples (outcomes.result, first.result)) << "result";
}
