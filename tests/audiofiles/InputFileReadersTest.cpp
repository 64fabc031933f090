#include "extraction/ExtractionTestSupport.h"

#include "audiofiles/FlacInputReader.h"
#include "audiofiles/InputFileReaders.h"
#include "extraction/ExtractionRegion.h"
#include "support/CraftedAudioFiles.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using extraction_testing::ChangeCounter;
using extraction_testing::Request;

namespace
{
// Generous enough for a sanitizer build; a hang never ends.
constexpr int openingTimeLimitMs = 20000;
constexpr int jobTimeLimitMs = 60000;

// Reads regions out of order, as the engine and the preview do (each read after the first
// seeks), and checks that every sample is a finite number within full scale.
::testing::AssertionResult readsEverywhere (juce::AudioFormatReader& reader)
{
    const auto length = reader.lengthInSamples;
    const auto count = static_cast<int> (juce::jmin (length, juce::int64 { 20000 }));
    const juce::int64 starts[] = { 0, length / 2, 1, length - 1, length / 3, length + 10, -5 };
    juce::AudioBuffer<float> buffer (static_cast<int> (reader.numChannels), count);

    for (const auto start : starts)
    {
        buffer.clear();

        if (! reader.read (&buffer, 0, count, start, true, true) && start >= 0 && start < length)
            return ::testing::AssertionFailure() << "the read from " << start << " failed";

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < count; ++i)
                if (const auto sample = buffer.getSample (c, i); ! std::isfinite (sample) || std::abs (sample) > 1.0f)
                    return ::testing::AssertionFailure() << "sample " << i << " of channel " << c << " read from "
                                                         << start << " is " << sample;
    }

    return ::testing::AssertionSuccess();
}
}

TEST (InputFileReaders, CraftedFilesAreRefusedWithAReasonBeforeAnySampleIsReadOrReadSafely)
{
    testing_support::TemporaryFolder folder;

    for (const auto& crafted : testing_support::makeCraftedAudioFiles())
    {
        SCOPED_TRACE (crafted.description);

        // Shared with the worker, which outlives this turn if it hangs.
        struct Opening
        {
            juce::AudioFormatManager formats;
            juce::File file;
            OpenedInputFile opened;
            std::optional<::testing::AssertionResult> reads;
        };

        auto opening = std::make_shared<Opening>();
        registerInputFormats (opening->formats);
        opening->file = crafted.writeInto (folder.getFolder());

        const bool finished = testing_support::finishesWithin (openingTimeLimitMs, [opening]
        {
            opening->opened = openInputFile (opening->formats, opening->file);

            if (opening->opened.reader != nullptr)
                opening->reads = readsEverywhere (*opening->opened.reader);
        });

        if (! finished)
        {
            ADD_FAILURE() << "opening or reading the file hung";
            continue;
        }

        EXPECT_EQ (opening->opened.refusal, crafted.refusal);
        EXPECT_EQ (opening->opened.reader != nullptr, crafted.refusal.isEmpty());

        // The length is what the file holds, whatever its header claims.
        if (opening->opened.reader != nullptr && crafted.length >= 0)
        {
            EXPECT_EQ (opening->opened.reader->lengthInSamples, crafted.length);
        }

        // Read by the format of its bytes, whatever its name.
        if (opening->opened.reader != nullptr && crafted.formatName.isNotEmpty())
        {
            EXPECT_EQ (opening->opened.reader->getFormatName(), crafted.formatName);
        }

        if (opening->reads.has_value())
        {
            EXPECT_TRUE (*opening->reads);
        }
    }
}

TEST (InputFileReaders, TheEngineKeepsNoReaderForARefusedFileAndReadsTheOthersSafely)
{
    testing_support::TemporaryFolder folder;
    const auto good = extraction_testing::writeKickFile (folder, "kick.wav", 44100.0, 2);

    for (const auto& crafted : testing_support::makeCraftedAudioFiles())
    {
        SCOPED_TRACE (crafted.description);
        const auto file = crafted.writeInto (folder.getFolder());

        // Left alive (leaked) when something hangs, as its threads still use it.
        auto extractor = std::make_unique<Extractor>();
        extractor->setFile (good);
        ASSERT_TRUE (extractor->hasReader());
        ChangeCounter changes (*extractor);

        // A request accepted while the good file is open; its job starts once the crafted
        // file has replaced that one.
        ASSERT_TRUE (extractor->stopThread (2000));
        Request::defaults (44100.0, 0, 4000).sendTo (*extractor);

        auto* engine = extractor.get();
        if (! testing_support::finishesWithin (openingTimeLimitMs, [engine, file] { engine->setFile (file); }))
        {
            extractor.release();
            ADD_FAILURE() << "setFile hung";
            continue;
        }

        const bool refused = crafted.refusal.isNotEmpty();
        EXPECT_EQ (extractor->hasReader(), ! refused);
        extractor->startThread();

        // A read file gets a second job further on, which makes its reader seek.
        const auto jobsEnd = [&extractor, &changes] (int jobs)
        {
            return changes.waitFor (jobs, jobTimeLimitMs) && ! extractor->isBusy() && ! extractor->isWorkPending();
        };

        bool ended = jobsEnd (1);

        if (ended && ! refused)
        {
            Request::defaults (44100.0, 14000, 19000).sendTo (*extractor);
            ended = jobsEnd (2);
        }

        if (! ended)
        {
            extractor.release();
            ADD_FAILURE() << "the engine's jobs did not end";
            continue;
        }

        const auto status = extractor->getStatus();

        if (refused)
        {
            EXPECT_FALSE (status.success);
            EXPECT_EQ (status.message, "extraction failed");
        }
        else
        {
            // The second request asks for samples 14000 to 19000: a file that holds sound there
            // is extracted; a shorter one leaves no selection, and one whose audio ends before
            // (its header claims more than its frames hold) gives silence there: both say so.
            juce::AudioFormatManager formats;
            registerInputFormats (formats);
            const auto opened = openInputFile (formats, file);
            ASSERT_NE (opened.reader, nullptr);
            juce::AudioBuffer<float> selection (static_cast<int> (opened.reader->numChannels), 5000);
            opened.reader->read (&selection, 0, 5000, 14000, true, true);

            if (planExtractionRegion (14000, 19000, opened.reader->lengthInSamples, 44100.0).hasSelection()
                && selection.getMagnitude (0, 5000) > 0.0f)
            {
                EXPECT_TRUE (status.success) << status.message;
                EXPECT_TRUE (status.message.isEmpty());
            }
            else
            {
                EXPECT_FALSE (status.success);
                EXPECT_EQ (status.message, "the selected area is too short");
            }

            EXPECT_TRUE (extractor->hasReader());
        }
    }
}

TEST (InputFileReaders, TheEngineExtractsEveryRegionOfAFlacWithADamagedSeekTableAsFromTheSoundOne)
{
    testing_support::TemporaryFolder folder;
    testing_support::SyntheticKick kick;
    kick.numChannels = 2;
    kick.noiseLevel = 0.01;
    const auto flac = testing_support::encodeFlac (testing_support::makeSyntheticKick (kick), 44100.0, 16);

    // Out of order, so that every region after the first makes the reader seek.
    const std::pair<int, int> regions[] = { { 14000, 19000 }, { 0, 4000 }, { 20000, 26000 }, { 4000, 12000 } };

    const auto extractAll = [&folder, &regions] (const juce::MemoryBlock& bytes, const juce::String& name)
    {
        const auto file = folder.getFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        std::vector<juce::AudioBuffer<float>> results;
        Extractor extractor;
        extractor.setFile (file);
        EXPECT_TRUE (extractor.hasReader());
        ChangeCounter changes (extractor);
        int jobs = 0;

        for (const auto& [from, to] : regions)
        {
            Request::defaults (44100.0, from, to).sendTo (extractor);
            const bool ended = changes.waitFor (jobs + 1, jobTimeLimitMs);
            extractor.waitWhileBusy();
            EXPECT_TRUE (ended && ! extractor.isWorkPending());
            jobs = changes.getCount();
            EXPECT_TRUE (extractor.getStatus().success) << extractor.getStatus().message;
            results.push_back (extractor.getResult());
        }

        return results;
    };

    const auto sound = extractAll (testing_support::addFlacSeekTable (flac, 0), "sound.flac");
    const auto damaged = extractAll (testing_support::addFlacSeekTable (flac, 1u << 30), "damaged.flac");
    ASSERT_EQ (sound.size(), damaged.size());

    for (size_t i = 0; i < sound.size(); ++i)
    {
        SCOPED_TRACE ("region " + juce::String (regions[i].first) + " to " + juce::String (regions[i].second));
        ASSERT_GT (sound[i].getNumSamples(), 0);
        ASSERT_EQ (sound[i].getNumChannels(), damaged[i].getNumChannels());
        ASSERT_EQ (sound[i].getNumSamples(), damaged[i].getNumSamples());

        for (int c = 0; c < sound[i].getNumChannels(); ++c)
            EXPECT_TRUE (std::equal (sound[i].getReadPointer (c), sound[i].getReadPointer (c) + sound[i].getNumSamples(),
                                     damaged[i].getReadPointer (c)));
    }
}
