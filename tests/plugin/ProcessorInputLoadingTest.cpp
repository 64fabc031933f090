#include "PluginTestSupport.h"

#include "support/CraftedAudioFiles.h"
#include "support/MessageLoop.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

using namespace plugin_testing;

namespace
{
std::vector<int> positionsOf (const Envelope& envelope)
{
    std::vector<int> positions;
    for (const auto& segment : envelope.segments)
        positions.push_back (segment.x);
    return positions;
}

std::vector<Envelope*> envelopesOf (DevuvuduzavAudioProcessor& processor)
{
    return { &processor.mixEnvelope, &processor.sensitivityEnvelope, &processor.noiseEnvelope,
             &processor.tonalEnvelope, &processor.pitchEnvelope, &processor.amplitudeEnvelope };
}

// Everything that loading a file may change.
struct Snapshot
{
    explicit Snapshot (DevuvuduzavAudioProcessor& p)
        : path (p.inputFilePath), start (p.selectionStart), end (p.selectionEnd), source (p.readerSource.get()),
          fileRate (p.extractor.getFileSampleRate()), engineHasReader (p.extractor.hasReader()),
          outputSamples (p.extractionOutputBuffer.getNumSamples()), playbackSamples (p.playbackBuffer.getNumSamples()),
          regionSamples (p.analysedRegionBuffer.getNumSamples()), voices (p.synth.getNumVoices()),
          sounds (p.synth.getNumSounds()), succeeded (p.extractionSucceeded), message (p.extractionMessage),
          suspended (p.isSuspended())
    {
        for (auto* envelope : envelopesOf (p))
        {
            envelopePositions.push_back (positionsOf (*envelope));
            envelopeLengths.push_back (envelope->getLength());
        }
    }

    void expectUnchangedIn (DevuvuduzavAudioProcessor& p) const
    {
        const Snapshot now (p);
        EXPECT_EQ (now.path, path);
        EXPECT_EQ (now.start, start);
        EXPECT_EQ (now.end, end);
        EXPECT_EQ (now.source, source);
        EXPECT_EQ (now.fileRate, fileRate);
        EXPECT_EQ (now.engineHasReader, engineHasReader);
        EXPECT_EQ (now.outputSamples, outputSamples);
        EXPECT_EQ (now.playbackSamples, playbackSamples);
        EXPECT_EQ (now.regionSamples, regionSamples);
        EXPECT_EQ (now.voices, voices);
        EXPECT_EQ (now.sounds, sounds);
        EXPECT_EQ (now.succeeded, succeeded);
        EXPECT_EQ (now.message, message);
        EXPECT_EQ (now.suspended, suspended);
        EXPECT_EQ (now.envelopePositions, envelopePositions);
        EXPECT_EQ (now.envelopeLengths, envelopeLengths);
    }

    juce::String path;
    int start, end;
    const void* source;
    double fileRate;
    bool engineHasReader;
    int outputSamples, playbackSamples, regionSamples, voices, sounds;
    bool succeeded;
    juce::String message;
    bool suspended;
    std::vector<std::vector<int>> envelopePositions;
    std::vector<int> envelopeLengths;
};

class ProcessorInputLoadingTest : public ::testing::Test
{
protected:
    testing_support::TemporaryFolder folder;
    DevuvuduzavAudioProcessor processor;
};
}

TEST_F (ProcessorInputLoadingTest, TheFirstFileRescalesTheEnvelopesSelects150msAndRequestsAnExtraction)
{
    ChangeCounter loaded (processor.stateBroadcaster);
    processor.level = -3.0;
    processor.noiseEnvelopeEnabled = true;
    processor.smoothReleaseEnabled = false;

    const auto file = writeKickFile (folder, "kick48.wav", 48000.0, 1.0);
    ASSERT_TRUE (processor.loadInputFile (file));

    // Scaled by the previous rate over the new one: 44100 / 48000.
    EXPECT_EQ (positionsOf (processor.mixEnvelope), (std::vector<int> { 0, 931, 1903, 2836 }));
    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), 40516);

    EXPECT_TRUE (processor.inputLoaded);
    EXPECT_EQ (processor.inputFilePath, file.getFullPathName());
    EXPECT_EQ (processor.selectionStart, 0);
    EXPECT_EQ (processor.selectionEnd, 7200);
    EXPECT_TRUE (processor.hasInputFile());
    EXPECT_EQ (processor.getInputSampleRate(), 48000.0);
    EXPECT_EQ (processor.getInputLengthInSamples(), 48000);
    EXPECT_FALSE (processor.isSuspended());

    // The engine reads the same file at its rate, and was asked for the new selection with
    // the current options and envelopes.
    EXPECT_TRUE (processor.extractor.hasReader());
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 48000.0);

    const auto request = processor.extractor.getParameters();
    EXPECT_EQ (request.startSample, 0);
    EXPECT_EQ (request.endSample, 7200);
    EXPECT_FALSE (request.smoothRelease);
    EXPECT_TRUE (request.stereo);
    EXPECT_TRUE (request.mixEnabled);
    EXPECT_TRUE (request.sensitivityEnabled);
    EXPECT_TRUE (request.noiseEnabled);
    EXPECT_FALSE (request.tonalEnabled);
    EXPECT_FALSE (request.pitchEnabled);
    EXPECT_FALSE (request.amplitudeEnabled);
    EXPECT_EQ (positionsOf (request.mixEnvelope), positionsOf (processor.mixEnvelope));
    EXPECT_EQ (request.noiseEnvelope.getLength(), 40516);
    EXPECT_EQ (request.gainDecibels, -3.0);

    // A second file at 44100 Hz, before the first result came back, scales by 48000 / 44100.
    const auto second = writeKickFile (folder, "kick44.wav", 44100.0, 1.0);
    ASSERT_TRUE (processor.loadInputFile (second));
    const auto back = 48000.0 / 44100.0;
    EXPECT_EQ (positionsOf (processor.mixEnvelope),
               (std::vector<int> { 0, static_cast<int> (931 * back), static_cast<int> (1903 * back),
                                   static_cast<int> (2836 * back) }));
    EXPECT_EQ (processor.mixEnvelope.getLength(), static_cast<int> (40516 * back));
    EXPECT_EQ (processor.selectionEnd, 6615);
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 44100.0);

    EXPECT_TRUE (loaded.waitForMoreThan (0));
    waitForIdleEngine (processor);
}

TEST_F (ProcessorInputLoadingTest, SelectsTheFirst150msOrAShortFileUpToItsLastSample)
{
    struct Case
    {
        double rate;
        int length, expectedEnd;
    };

    const Case cases[] = { { 44100.0, 44100, 6615 }, { 44100.0, 4410, 4409 }, { 48000.0, 48000, 7200 }, { 96000.0, 9000, 8999 } };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples at " + juce::String (c.rate));
        const auto file = writeAudioFile (folder, "file" + juce::String (++index) + ".wav",
                                          makeConstant (1, c.length, 0.1f), c.rate);
        processor.selectionStart = 123;
        ASSERT_TRUE (processor.loadInputFile (file));
        EXPECT_EQ (processor.selectionStart, 0);
        EXPECT_EQ (processor.selectionEnd, c.expectedEnd);
    }

    waitForIdleEngine (processor);
}

TEST_F (ProcessorInputLoadingTest, TheExtractionThatFollowsIsTakenOver)
{
    processor.prepareToPlay (48000.0, 512);
    ChangeCounter results (processor.resultBroadcaster);

    ASSERT_TRUE (loadAndWaitForResult (processor, writeKickFile (folder, "kick.wav", 44100.0)));
    ASSERT_TRUE (waitForIdleEngine (processor));

    EXPECT_TRUE (processor.extractionSucceeded) << processor.extractionMessage;
    EXPECT_TRUE (processor.extractionMessage.isEmpty());

    const auto length = processor.extractionOutputBuffer.getNumSamples();
    ASSERT_GE (length, static_cast<int> (0.18 * 44100.0));
    EXPECT_GT (processor.analysedRegionBuffer.getNumSamples(), 0);

    // The played copy is at the host's rate.
    EXPECT_NEAR (processor.playbackBuffer.getNumSamples(), length * 48000.0 / 44100.0, length * 0.01);
    EXPECT_EQ (processor.playbackBuffer.getNumChannels(), processor.extractionOutputBuffer.getNumChannels());

    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), length);

    EXPECT_EQ (processor.synth.getNumVoices(), 1);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_GE (results.getCount(), 1);
}

TEST_F (ProcessorInputLoadingTest, TheTakeOverGivesTheEnvelopesTheResultsLengthWithoutMovingBreakpoints)
{
    // Shorter than the last breakpoint: that one moves to the last sample.
    takeOverResult (processor, makeRamp (2, 2000), makeRamp (2, 2200));
    EXPECT_EQ (positionsOf (processor.tonalEnvelope), (std::vector<int> { 18, 733, 1999 }));
    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), 2000);

    // Longer: the breakpoints stay and the table runs on flat at the last value.
    takeOverResult (processor, makeRamp (1, 50000), makeRamp (1, 55000));
    EXPECT_EQ (positionsOf (processor.tonalEnvelope), (std::vector<int> { 18, 733, 1999 }));
    EXPECT_EQ (processor.tonalEnvelope.getLength(), 50000);
    EXPECT_EQ (processor.tonalEnvelope.values.back(), processor.tonalEnvelope.segments.back().y);
    EXPECT_EQ (processor.tonalEnvelope.values[1999], processor.tonalEnvelope.segments.back().y);

    EXPECT_EQ (processor.extractionOutputBuffer.getNumSamples(), 50000);
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), 55000);
    EXPECT_EQ (processor.synth.getNumVoices(), 1);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
}

TEST_F (ProcessorInputLoadingTest, AFailedExtractionRemovesTheSamplerAndKeepsTheResult)
{
    processor.prepareToPlay (44100.0, 512);
    takeOverResult (processor, makeRamp (2, 3000), makeRamp (2, 3000));
    const auto positions = positionsOf (processor.tonalEnvelope);

    ChangeCounter results (processor.resultBroadcaster);
    processor.extractor.setStatus ({ false, "the selected area is too short" });
    processor.extractor.setResult ({});
    processor.extractor.sendChangeMessage();
    ASSERT_TRUE (results.waitForMoreThan (0));

    EXPECT_FALSE (processor.extractionSucceeded);
    EXPECT_EQ (processor.extractionMessage, "the selected area is too short");
    EXPECT_EQ (processor.synth.getNumVoices(), 0);
    EXPECT_EQ (processor.synth.getNumSounds(), 0);
    EXPECT_EQ (processor.extractionOutputBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.analysedRegionBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.tonalEnvelope.getLength(), 3000);
    EXPECT_EQ (positionsOf (processor.tonalEnvelope), positions);

    // Nothing plays until the next successful take-over.
    processor.playOutput();
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    renderLikeHost (processor, block, midi);
    EXPECT_TRUE (samplesEqual (block, 0, 0, 512, 0.0f));
}

TEST_F (ProcessorInputLoadingTest, ANewFileDropsTheResultButKeepsTheAnalysedRegionAndStatus)
{
    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (loadAndWaitForResult (processor, writeKickFile (folder, "first.wav", 44100.0)));
    ASSERT_TRUE (waitForIdleEngine (processor));
    takeOverResult (processor, makeRamp (2, 3000), makeRamp (2, 3000));

    ASSERT_TRUE (processor.loadInputFile (writeKickFile (folder, "second.wav", 48000.0)));

    EXPECT_EQ (processor.extractionOutputBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.extractionOutputBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.analysedRegionBuffer.getNumSamples(), 3000);
    EXPECT_TRUE (processor.extractionSucceeded);
    EXPECT_EQ (processor.synth.getNumSounds(), 0);
    EXPECT_EQ (processor.synth.getNumVoices(), 1);

    // Until the new result arrives, notes play nothing.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    renderLikeHost (processor, block, midi);
    EXPECT_TRUE (samplesEqual (block, 0, 0, 512, 0.0f));
    waitForIdleEngine (processor);
}

TEST_F (ProcessorInputLoadingTest, AFileThatCannotBeUsedChangesNothing)
{
    processor.prepareToPlay (44100.0, 512);
    const auto good = writeKickFile (folder, "good.wav", 44100.0);
    ASSERT_TRUE (loadAndWaitForResult (processor, good));
    ASSERT_TRUE (waitForIdleEngine (processor));
    processor.selectionStart = 100;
    processor.selectionEnd = 5000;

    // Garbage with an audio file's name.
    const auto garbage = folder.getFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio at all, just some words in a file");

    // A valid header without samples.
    const auto empty = writeAudioFile (folder, "empty.wav", juce::AudioBuffer<float> (2, 0), 44100.0);

    // A damaged header that claims 1 Hz: the framework reads it, the envelopes' rescaling
    // by 44100 would not survive it.
    const auto absurdRate = writeAudioFile (folder, "absurd-rate.wav", makeConstant (1, 4410, 0.1f), 44100.0);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (absurdRate.loadFileAsData (bytes));
        // The format chunk's data holds the rate 4 bytes in and the bytes per second after it.
        auto* data = static_cast<char*> (bytes.getData());
        size_t format = 12;
        while (format + 20 < bytes.getSize() && std::memcmp (data + format, "fmt ", 4) != 0)
            ++format;
        ASSERT_LT (format + 20, bytes.getSize());
        const char oneHertz[] = { 1, 0, 0, 0, 3, 0, 0, 0 }; // rate, then bytes per second
        std::copy (oneHertz, oneHertz + 8, data + format + 12);
        ASSERT_TRUE (absurdRate.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (absurdRate));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->sampleRate, 1.0);
    }

    const std::pair<const char*, juce::File> badFiles[] = {
        { "an empty path", juce::File() },
        { "a missing file", folder.getFile ("missing.wav") },
        { "a folder", folder.getFolder() },
        { "garbage", garbage },
        { "no samples", empty },
        { "a rate of 1 Hz", absurdRate },
    };

    ChangeCounter loaded (processor.stateBroadcaster), results (processor.resultBroadcaster);
    const Snapshot before (processor);

    for (const auto& [what, file] : badFiles)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (processor.loadInputFile (file));
        before.expectUnchangedIn (processor);
    }

    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (loaded.getCount(), 0);
    EXPECT_EQ (results.getCount(), 0);
    EXPECT_FALSE (processor.extractor.isBusy() || processor.extractor.isWorkPending());
}

TEST_F (ProcessorInputLoadingTest, LoadingWhileAnExtractionRunsWaitsForItThenRequestsTheNewFile)
{
    const auto first = writeKickFile (folder, "long.wav", 44100.0, 2.0);
    ASSERT_TRUE (loadAndWaitForResult (processor, first));
    ASSERT_TRUE (waitForIdleEngine (processor));

    // A status that no extraction leaves, to see whether one has ended.
    processor.extractor.setStatus ({ false, {} });

    // The longest selection the engine analyses, to keep it busy a while.
    processor.selectionStart = 0;
    processor.selectionEnd = 66150;
    processor.startExtraction();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return processor.extractor.isBusy(); }, 5000))
        << "the extraction never started";

    ASSERT_TRUE (processor.loadInputFile (writeKickFile (folder, "second.wav", 48000.0)));

    // The running extraction had ended before the engine took the new file.
    const auto status = processor.extractor.getStatus();
    EXPECT_TRUE (status.success || status.message.isNotEmpty());

    const auto request = processor.extractor.getParameters();
    EXPECT_EQ (request.startSample, 0);
    EXPECT_EQ (request.endSample, 7200);
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 48000.0);

    // The last take-over is the new file's.
    ASSERT_TRUE (waitForIdleEngine (processor));
    EXPECT_TRUE (processor.extractionSucceeded) << processor.extractionMessage;
    EXPECT_LE (processor.analysedRegionBuffer.getNumSamples(), 7200);
    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), processor.extractionOutputBuffer.getNumSamples());
}

TEST (ProcessorCraftedInputFiles, ARefusedFileKeepsThePreviousInputAndTheOthersAreExtractedAndPlayedSafely)
{
    // Generous enough for a sanitizer build; a hang never ends.
    constexpr int timeLimitMs = 60000;

    testing_support::TemporaryFolder folder;
    const auto good = writeKickFile (folder, "good.wav", 44100.0);

    for (const auto& crafted : testing_support::makeCraftedAudioFiles())
    {
        SCOPED_TRACE (crafted.description);
        const auto file = crafted.writeInto (folder.getFolder());

        // Left alive (leaked) when something hangs, as its threads still use it.
        auto processor = std::make_unique<DevuvuduzavAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        ASSERT_TRUE (loadAndWaitForResult (*processor, good));
        ASSERT_TRUE (waitForIdleEngine (*processor));
        const Snapshot before (*processor);

        auto loaded = std::make_shared<std::atomic<bool>> (false);
        auto* loading = processor.get();

        if (! testing_support::finishesWithin (timeLimitMs, [loading, file, loaded] { *loaded = loading->loadInputFile (file); }))
        {
            processor.release();
            ADD_FAILURE() << "loadInputFile hung";
            continue;
        }

        if (crafted.refusal.isNotEmpty())
        {
            EXPECT_FALSE (loaded->load());
            before.expectUnchangedIn (*processor);
            continue;
        }

        EXPECT_TRUE (loaded->load());
        EXPECT_EQ (processor->inputFilePath, file.getFullPathName());

        // The extraction the load asked for, then one that starts before the end of the first
        // one's region, which makes the engine's reader seek back.
        bool idle = waitForIdleEngine (*processor, timeLimitMs);

        if (idle)
        {
            processor->selectionStart = 1000;
            processor->selectionEnd = 6000;
            processor->startExtraction();
            idle = waitForIdleEngine (*processor, timeLimitMs);
        }

        if (! idle)
        {
            processor.release();
            ADD_FAILURE() << "the engine's jobs did not end";
            continue;
        }

        // The preview reads the file too.
        processor->selectionStart = 0;
        processor->selectionEnd = static_cast<int> (juce::jmin (processor->getInputLengthInSamples() - 1, juce::int64 { 20000 }));
        processor->playInputSelection();

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            block.clear();
            renderLikeHost (*processor, block, midi);

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int n = 0; n < block.getNumSamples(); ++n)
                    ASSERT_TRUE (std::isfinite (block.getSample (c, n)) && std::abs (block.getSample (c, n)) <= 1.0f)
                        << "block " << i << ", channel " << c << ", sample " << n;
        }
    }
}
