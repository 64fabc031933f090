#include "ExtractionTestSupport.h"

#include "audiofiles/InputFileReaders.h"
#include "support/BufferChecks.h"
#include "support/CutPcmFiles.h"

#include <gtest/gtest.h>

using extraction_testing::ChangeCounter;
using extraction_testing::Request;

namespace
{
class ExtractorRequests : public ::testing::Test
{
protected:
    testing_support::TemporaryFolder folder;
    Extractor extractor;
};
}

TEST_F (ExtractorRequests, RequestBeforeAnyFileIsDropped)
{
    ChangeCounter changes (extractor);
    Request::defaults (44100.0, 1000, 5000).sendTo (extractor);

    EXPECT_FALSE (extractor.isWorkPending());
    testing_support::runMessageLoopFor (400);
    EXPECT_EQ (changes.getCount(), 0);
    EXPECT_FALSE (extractor.isBusy());

    // Nothing of the request was stored.
    const auto stored = extractor.getParameters();
    EXPECT_EQ (stored.startSample, 0);
    EXPECT_EQ (stored.endSample, 0);
    EXPECT_EQ (stored.mixEnvelope.getLength(), 0);
}

TEST_F (ExtractorRequests, SetFileOpensAReaderAtTheFilesRate)
{
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", 48000.0, 2);
    ASSERT_TRUE (file.existsAsFile());

    extractor.setFile (file);
    EXPECT_TRUE (extractor.hasReader());
    EXPECT_EQ (extractor.getFileSampleRate(), 48000.0);

    // An empty path changes nothing.
    extractor.setFile (juce::File());
    EXPECT_TRUE (extractor.hasReader());
    EXPECT_EQ (extractor.getFileSampleRate(), 48000.0);
}

TEST_F (ExtractorRequests, ClearFileDropsTheReaderAndLaterRequestsAreDropped)
{
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", 48000.0, 1);
    extractor.setFile (file);
    ASSERT_TRUE (extractor.hasReader());

    extractor.clearFile();
    EXPECT_FALSE (extractor.hasReader());
    // The rate is the caller's to set, as with setFileSampleRate.
    EXPECT_EQ (extractor.getFileSampleRate(), 48000.0);

    ChangeCounter changes (extractor);
    Request::defaults (48000.0, 0, 20000).sendTo (extractor);
    EXPECT_FALSE (extractor.isWorkPending());
    testing_support::runMessageLoopFor (400);
    EXPECT_EQ (changes.getCount(), 0);

    // Clearing twice is harmless, and a file can be set again.
    extractor.clearFile();
    extractor.setFile (file);
    EXPECT_TRUE (extractor.hasReader());
}

TEST_F (ExtractorRequests, UnreadableFileLeavesNoReaderAndLaterRequestsAreDropped)
{
    const auto good = extraction_testing::writeKickFile (folder, "kick.wav", 96000.0, 1);
    const auto bad = folder.getFile ("not-audio.wav");
    ASSERT_TRUE (bad.replaceWithText ("this is not a WAV file"));

    extractor.setFile (good);
    ASSERT_TRUE (extractor.hasReader());

    for (const auto& unreadable : { bad, folder.getFile ("missing.wav"), folder.getFolder() })
    {
        extractor.setFile (good);
        extractor.setFile (unreadable);
        EXPECT_FALSE (extractor.hasReader()) << unreadable.getFullPathName();
        EXPECT_EQ (extractor.getFileSampleRate(), 96000.0);
    }

    ChangeCounter changes (extractor);
    Request::defaults (96000.0, 0, 20000).sendTo (extractor);
    EXPECT_FALSE (extractor.isWorkPending());
    testing_support::runMessageLoopFor (400);
    EXPECT_EQ (changes.getCount(), 0);
}

TEST_F (ExtractorRequests, StoredParametersAreIndependentCopiesWithFreshTables)
{
    auto request = Request::defaults (44100.0, 100, 9000);

    ExtractionParameters parameters;
    parameters.startSample = 100;
    parameters.endSample = 9000;
    parameters.keepStartPosition = true;
    parameters.smoothRelease = true;
    parameters.stereo = false;
    parameters.mixEnabled = true;
    parameters.mixEnvelope = request.mix;
    parameters.mixEnvelope.values.assign (parameters.mixEnvelope.values.size(), 0.123); // a stale table
    parameters.sensitivityEnabled = false;
    parameters.sensitivityEnvelope = request.sensitivity;
    parameters.noiseEnabled = true;
    parameters.noiseEnvelope = Envelope(); // an empty table
    parameters.tonalEnabled = false;
    parameters.tonalEnvelope = request.tonal;
    parameters.pitchEnabled = true;
    parameters.pitchEnvelope = request.pitch;
    parameters.amplitudeEnabled = false;
    parameters.amplitudeEnvelope = request.amplitude;
    parameters.gainDecibels = -3.5;

    extractor.setParameters (parameters);
    auto stored = extractor.getParameters();

    EXPECT_EQ (stored.startSample, 100);
    EXPECT_EQ (stored.endSample, 9000);
    EXPECT_TRUE (stored.smoothRelease);
    EXPECT_FALSE (stored.stereo);
    EXPECT_TRUE (stored.mixEnabled);
    EXPECT_FALSE (stored.sensitivityEnabled);
    EXPECT_TRUE (stored.noiseEnabled);
    EXPECT_FALSE (stored.tonalEnabled);
    EXPECT_TRUE (stored.pitchEnabled);
    EXPECT_FALSE (stored.amplitudeEnabled);
    EXPECT_EQ (stored.gainDecibels, -3.5);

    // Tables are rendered afresh from the breakpoints, at least one entry long.
    EXPECT_EQ (stored.mixEnvelope.values, request.mix.values);
    EXPECT_EQ (stored.noiseEnvelope.getLength(), 1);
    EXPECT_EQ (stored.pitchEnvelope.minValue, -1.0);
    EXPECT_EQ (stored.sensitivityEnvelope.segments.size(), request.sensitivity.segments.size());

    // The copy is the caller's own.
    stored.mixEnvelope.values[0] = 42.0;
    stored.startSample = 7;
    EXPECT_EQ (extractor.getParameters().mixEnvelope.values[0], 1.0);
    EXPECT_EQ (extractor.getParameters().startSample, 100);
}

TEST_F (ExtractorRequests, JobThatFindsNoReaderFailsWithoutUsingTheOldRegion)
{
    const auto good = extraction_testing::writeKickFile (folder, "kick.wav", 44100.0, 1);
    const auto bad = folder.getFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("nope"));

    extractor.setFile (good);
    ChangeCounter changes (extractor);

    // A first job fills the engine's region buffer and its results.
    const auto request = Request::defaults (44100.0, 2205, 22050);
    request.sendTo (extractor);
    ASSERT_TRUE (changes.waitFor (1));
    ASSERT_TRUE (extractor.getStatus().success) << extractor.getStatus().message;
    const auto previousResult = extractor.getResult();

    // Hold the thread so that the same request is accepted while there is a reader, and the
    // reader is gone by the time the job starts.
    ASSERT_TRUE (extractor.stopThread (2000));
    request.sendTo (extractor);
    EXPECT_TRUE (extractor.isWorkPending());
    extractor.setFile (bad);
    ASSERT_FALSE (extractor.hasReader());
    extractor.startThread();

    ASSERT_TRUE (changes.waitFor (2));
    const auto status = extractor.getStatus();
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "extraction failed");
    EXPECT_EQ (extractor.getResult().getNumSamples(), previousResult.getNumSamples());
    EXPECT_FALSE (extractor.isWorkPending());
    EXPECT_FALSE (extractor.isBusy());
}

TEST_F (ExtractorRequests, SelectionOutsideTheFileFailsWithoutReadingIt)
{
    // A state saved with a longer file: the selection lies beyond this file's end.
    const auto file = extraction_testing::writeKickFile (folder, "short.wav", 44100.0, 2);
    extractor.setFile (file);
    ChangeCounter changes (extractor);

    Request::defaults (44100.0, 441000, 450000).sendTo (extractor);
    ASSERT_TRUE (changes.waitFor (1));

    const auto status = extractor.getStatus();
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "the selected area is too short");
    EXPECT_FALSE (extractor.isBusy());
}

TEST_F (ExtractorRequests, ANewFileRateWaitsForTheRunningJobWhichKeepsItsOwnRate)
{
    const double fileRate = 48000.0;
    const auto file = extraction_testing::writeKickFile (folder, "long.wav", fileRate, 2, true, 0.01, 2.0);
    extractor.setFile (file);
    ChangeCounter changes (extractor);

    const int end = static_cast<int> (1.5 * fileRate);
    Request::defaults (fileRate, 0, end).sendTo (extractor);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return extractor.isBusy(); }, 5000));

    // The processor announces the next file's rate while the job runs.
    extractor.setFileSampleRate (96000.0);
    EXPECT_FALSE (extractor.isBusy());
    EXPECT_EQ (extractor.getFileSampleRate(), 96000.0);
    ASSERT_TRUE (changes.waitFor (1));

    // The job resampled at the rate it started with.
    ASSERT_TRUE (extractor.getStatus().success);
    const auto result = extractor.getResult().getNumSamples();
    const auto expected = static_cast<int> (result * extractor.getHostSampleRate() / fileRate);
    EXPECT_EQ (extractor.getResampledResult().getNumSamples(), expected);
}

// The processor hands the engine a reader of the file it opened: the reader comes in once
// no job runs, the one it replaces goes back to the caller (to give it back when a load
// fails), and the jobs read whatever reader the engine holds.
TEST_F (ExtractorRequests, SetReaderWaitsForTheRunningJobAndGivesThePreviousReaderBack)
{
    const double longRate = 48000.0;
    extractor.setFile (extraction_testing::writeKickFile (folder, "long.wav", longRate, 2, true, 0.01, 2.0));
    ASSERT_TRUE (extractor.hasReader());

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    auto shortReader = openInputFile (formats, extraction_testing::writeKickFile (folder, "short.wav", 96000.0, 1)).reader;
    ASSERT_NE (shortReader, nullptr);
    const auto* const shortReaderAddress = shortReader.get();

    ChangeCounter changes (extractor);
    Request::defaults (longRate, 0, static_cast<int> (1.5 * longRate)).sendTo (extractor);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return extractor.isBusy(); }, 5000));

    auto previous = extractor.setReader (std::move (shortReader));
    EXPECT_FALSE (extractor.isBusy());
    ASSERT_NE (previous, nullptr);
    EXPECT_EQ (previous->sampleRate, longRate);
    EXPECT_EQ (previous->lengthInSamples, static_cast<juce::int64> (2.0 * longRate));
    EXPECT_EQ (extractor.getFileSampleRate(), 96000.0);
    ASSERT_TRUE (changes.waitFor (1));

    // A job now reads the new reader: a selection past its end is refused.
    Request::defaults (96000.0, 100000, 120000).sendTo (extractor);
    ASSERT_TRUE (changes.waitFor (2));
    EXPECT_EQ (extractor.getStatus().message, "the selected area is too short");

    // Without a reader requests are dropped; the rate stays.
    auto taken = extractor.setReader (nullptr);
    EXPECT_EQ (taken.get(), shortReaderAddress);
    EXPECT_FALSE (extractor.hasReader());
    EXPECT_EQ (extractor.getFileSampleRate(), 96000.0);

    // The previous reader given back works as before.
    EXPECT_EQ (extractor.setReader (std::move (previous)), nullptr);
    EXPECT_EQ (extractor.getFileSampleRate(), longRate);
    Request::defaults (longRate, 4800, 24000).sendTo (extractor);
    ASSERT_TRUE (changes.waitFor (3));
    EXPECT_TRUE (extractor.getStatus().success) << extractor.getStatus().message;
}

// Another program exports the file again while the engine holds it open: the region reads as
// the frames the file still holds whole, then silence, and the job runs on that as on a file
// silent from there on, instead of giving up on the region.
TEST_F (ExtractorRequests, AFileCutWhileOpenIsExtractedAsItsWholeFramesThenSilence)
{
    testing_support::SyntheticKick kick;

    const struct
    {
        testing_support::PcmCut cut;
        bool extracted;
        juce::String message;
    } cuts[] = {
        // The onset and the first half of the kick are left.
        { testing_support::PcmCut::toHalf, true, {} },
        { testing_support::PcmCut::toNothing, false, "the selected area is too short" },
    };

    for (const auto& kind : testing_support::cutPcmFileKinds())
    {
        for (const auto& [cut, extracted, message] : cuts)
        {
            SCOPED_TRACE (juce::String (kind.description) + ", " + testing_support::describe (cut));
            kick.numChannels = kind.numChannels;
            const auto sound = testing_support::makeSyntheticKick (kick);
            const auto length = sound.getNumSamples();
            const auto file = testing_support::writePcmFile (folder, "cut", kind, sound, kick.sampleRate);
            extractor.setFile (file);
            ASSERT_TRUE (extractor.hasReader());
            const auto wholeFrames = static_cast<int> (testing_support::cutPcmFile (file, kind, cut));
            ASSERT_GE (wholeFrames, 0);

            auto silenced = sound;
            silenced.clear (wholeFrames, length - wholeFrames);
            Extractor reference;
            reference.setFile (testing_support::writePcmFile (folder, "silenced", kind, silenced, kick.sampleRate));
            ASSERT_TRUE (reference.hasReader());

            for (auto* engine : { &extractor, &reference })
            {
                ChangeCounter changes (*engine);
                Request::defaults (kick.sampleRate, 0, length).sendTo (*engine);
                ASSERT_TRUE (changes.waitFor (1));
                engine->waitWhileBusy();
            }

            const auto status = extractor.getStatus();
            EXPECT_EQ (status.success, extracted);
            EXPECT_EQ (status.message, message);
            EXPECT_EQ (reference.getStatus().message, message);

            if (extracted)
            {
                EXPECT_GT (extractor.getResult().getNumSamples(), 0);
                EXPECT_TRUE (testing_support::sameSamples (extractor.getAnalysedRegion(), reference.getAnalysedRegion()));
                EXPECT_TRUE (testing_support::sameSamples (extractor.getResult(), reference.getResult()));
            }
        }
    }
}
