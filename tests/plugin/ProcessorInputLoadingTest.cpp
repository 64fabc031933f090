/*
 * Tests what loading an input file does to the processor: envelopes rescaled by the new rate, a
 * selection of the first 150 ms, the extraction request sent to the engine, the take-over of a
 * result into playback and envelopes, and refusals. A Snapshot taken before a refused load must
 * match the processor afterwards. ChangeCounters on the state and result broadcasters show whether
 * a load or a result was announced. ProbeFormat and ProbeReader share one ProbeBehaviour and
 * replace the processor's registered formats, so a test can make opening or decoding throw, limit
 * how many readers a file yields, and count reads made while the processor is suspended.
 */
#include "PluginTestSupport.h"
#include "ProcessorSnapshot.h"
#include "StateTestSupport.h"

#include "audiofiles/MemoryAudioFormatReader.h"
#include "support/CraftedAudioFiles.h"
#include "support/MessageLoop.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace plugin_testing;

namespace
{
// What the probe format's readers do, and what they saw.
struct ProbeBehaviour
{
    // Makes createReaderFor throw std::bad_alloc instead of returning a reader.
    bool throwWhileOpening = false;
    // Makes every readSamples call throw after it has been counted.
    bool throwWhileReading = false;
    // How many more readers it makes before it refuses the file; below 0: no limit.
    int readersLeft = -1;
    // Processor whose isSuspended() is checked on each read; when null, that check is skipped.
    const juce::AudioProcessor* watched = nullptr;
    // Counts every readSamples call, including those that then throw; tests reset it before each
    // case.
    std::atomic<int> reads { 0 };
    std::atomic<int> readsWhileSuspended { 0 };
};

// The value of every sample a ProbeReader returns, whatever bytes the file holds.
constexpr float probeLevel = 0.5f;

// A reader of ".probe" files, WAV files by their bytes, that reads a constant. Its reader is not
// one the preview reads directly, so loading decodes it; it notes whether processing was
// suspended at each read, and can throw as a damaged stream or an exhausted heap would.
class ProbeReader : public juce::AudioFormatReader
{
public:
    // The header is fixed at stereo, 32-bit float, 44100 Hz and one second, regardless of the
    // stream's contents.
    ProbeReader (juce::InputStream* stream, ProbeBehaviour& behaviourToUse)
        : juce::AudioFormatReader (stream, "probe file"), behaviour (behaviourToUse)
    {
        sampleRate = 44100.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = 44100;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Counted before any throw, so a decoding fault still shows up as at least one read.
        ++behaviour.reads;

        if (behaviour.watched != nullptr && behaviour.watched->isSuspended())
            ++behaviour.readsWhileSuspended;

        if (behaviour.throwWhileReading)
            throw std::runtime_error ("damaged stream");

        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);

        // The int pointers carry floats because usesFloatingPointData is set; null destination
        // channels are skipped.
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr && numSamples > 0)
                juce::FloatVectorOperations::fill (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer,
                                                   probeLevel, numSamples);

        return true;
    }

private:
    // Held by reference, so the ProbeBehaviour must outlive every reader made from it.
    ProbeBehaviour& behaviour;
};

class ProbeFormat : public juce::AudioFormat
{
public:
    // Named as the WAV format, whose files it is given.
    explicit ProbeFormat (ProbeBehaviour& behaviourToUse)
        : juce::AudioFormat ("WAV file", ".probe"), behaviour (behaviourToUse)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    // Throwing takes precedence over the reader limit. On both failure paths the stream is deleted
    // only when the caller asked for that. A limit of 0 refuses, a positive limit counts down and
    // a negative one never runs out. For example, with readersLeft = 1 the first call returns a
    // reader and leaves 0, and the next returns nullptr.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (behaviour.throwWhileOpening)
        {
            if (deleteStreamIfOpeningFails)
                delete stream;

            throw std::bad_alloc();
        }

        if (behaviour.readersLeft == 0)
        {
            if (deleteStreamIfOpeningFails)
                delete stream;

            return nullptr;
        }

        if (behaviour.readersLeft > 0)
            --behaviour.readersLeft;

        return new ProbeReader (stream, behaviour);
    }

    using juce::AudioFormat::createWriterFor;
    // Writing is not supported and always yields null. The using-declaration keeps the base
    // class's other createWriterFor overloads visible.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    ProbeBehaviour& behaviour;
};

// Each test gets a fresh processor and temporary folder.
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
    // Non-default options, so the test can see that they reach the extraction request.
    processor.level = -3.0;
    processor.noiseEnvelopeEnabled = true;
    processor.smoothReleaseEnabled = false;

    const auto file = writeKickFile (folder, "kick48.wav", 48000.0, 1.0);
    ASSERT_TRUE (processor.loadInputFile (file));

    // Scaled by the new rate over the previous one, 48000 / 44100: the breakpoints keep
    // their times (23, 47 and 70 ms) and the tables their second.
    EXPECT_EQ (positionsOf (processor.mixEnvelope), (std::vector<int> { 0, 1103, 2255, 3360 }));
    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), 48000);

    EXPECT_TRUE (processor.inputLoaded);
    EXPECT_EQ (processor.inputFilePath, file.getFullPathName());
    EXPECT_EQ (processor.selectionStart, 0);
    // 7200 samples is 150 ms at 48000 Hz, starting from sample 0.
    EXPECT_EQ (processor.selectionEnd, 7200);
    EXPECT_TRUE (processor.hasInputFile());
    EXPECT_EQ (processor.getInputSampleRate(), 48000.0);
    EXPECT_EQ (processor.getInputLengthInSamples(), 48000);
    EXPECT_FALSE (processor.isSuspended());

    // The engine reads the same file at its rate, and was asked for the new selection with
    // the current options and envelopes.
    EXPECT_TRUE (processor.extractor.hasReader());
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 48000.0);

    // The request the load queued, read back from the engine.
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
    // Every envelope table is as long as the file, 48000 samples.
    EXPECT_EQ (request.noiseEnvelope.getLength(), 48000);
    EXPECT_EQ (request.gainDecibels, -3.0);

    // A second file at 44100 Hz, before the first result came back, scales by 44100 / 48000.
    const auto second = writeKickFile (folder, "kick44.wav", 44100.0, 1.0);
    ASSERT_TRUE (processor.loadInputFile (second));
    // The factor is 0.91875, and static_cast truncates; for example, 1103 × 0.91875 = 1013.4
    // becomes 1013.
    const auto back = 44100.0 / 48000.0;
    EXPECT_EQ (positionsOf (processor.mixEnvelope),
               (std::vector<int> { 0, static_cast<int> (1103 * back), static_cast<int> (2255 * back),
                                   static_cast<int> (3360 * back) }));
    EXPECT_EQ (processor.mixEnvelope.getLength(), 44100);
    // 150 ms at 44100 Hz is 6615 samples.
    EXPECT_EQ (processor.selectionEnd, 6615);
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 44100.0);

    // The loads are announced on the state broadcaster. Waiting for the engine lets the queued
    // extraction finish before the fixture is destroyed.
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

    // Each case is {rate, length, expected end}. 150 ms is 6615 samples at 44100 Hz and 7200 at
    // 48000 Hz. Shorter files end at their last index: 4410 gives 4409, and 9000 at 96000 Hz (150
    // ms would be 14400) gives 8999.
    const Case cases[] = { { 44100.0, 44100, 6615 }, { 44100.0, 4410, 4409 }, { 48000.0, 48000, 7200 }, { 96000.0, 9000, 8999 } };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples at " + juce::String (c.rate));
        const auto file = writeAudioFile (folder, "file" + juce::String (++index) + ".wav",
                                          makeConstant (1, c.length, 0.1f), c.rate);
        // A non-zero start shows that each load resets the selection to begin at 0.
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
    // At least 0.18 s of output at the file's rate, which is 7938 samples.
    ASSERT_GE (length, static_cast<int> (0.18 * 44100.0));
    EXPECT_GT (processor.analysedRegionBuffer.getNumSamples(), 0);

    // The played copy is at the host's rate.
    EXPECT_NEAR (processor.playbackBuffer.getNumSamples(), length * 48000.0 / 44100.0, length * 0.01);
    EXPECT_EQ (processor.playbackBuffer.getNumChannels(), processor.extractionOutputBuffer.getNumChannels());

    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), length);

    // A successful take-over leaves the sampler with one voice and one sound.
    EXPECT_EQ (processor.synth.getNumVoices(), 1);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_GE (results.getCount(), 1);
}

TEST_F (ProcessorInputLoadingTest, TheTakeOverGivesTheEnvelopesTheResultsLengthWithoutMovingBreakpoints)
{
    // Shorter than the last breakpoint: the breakpoint stays, and the table runs on to it.
    processor.tonalEnvelope.set (processor.tonalEnvelope.getLength(), 0.0, 1.0,
                                 { { 18, 0.2, 0.0 }, { 733, 0.9, 0.0 }, { 2600, 0.4, 0.0 } });
    // A copy of the table, to show that the take-over does not resample it.
    const auto tonalValues = processor.tonalEnvelope.values;
    // The first ramp is the extraction output, whose length the envelopes take, and the second is
    // the playback copy.
    takeOverResult (processor, makeRamp (2, 2000), makeRamp (2, 2200));
    EXPECT_EQ (positionsOf (processor.tonalEnvelope), (std::vector<int> { 18, 733, 2600 }));
    // The table runs to the last breakpoint, 2600 + 1, which is longer than the 2000-sample
    // result.
    EXPECT_EQ (processor.tonalEnvelope.getLength(), 2601);
    EXPECT_TRUE (std::equal (processor.tonalEnvelope.values.begin(), processor.tonalEnvelope.values.end(),
                             tonalValues.begin()));

    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), juce::jmax (2000, envelope->segments.back().x + 1));

    // Longer: the breakpoints stay and the table runs on flat at the last value.
    takeOverResult (processor, makeRamp (1, 50000), makeRamp (1, 55000));
    EXPECT_EQ (positionsOf (processor.tonalEnvelope), (std::vector<int> { 18, 733, 2600 }));
    // Here the result is longer, so the table takes its 50000 samples and holds the last
    // breakpoint's value from sample 2600 to the end.
    EXPECT_EQ (processor.tonalEnvelope.getLength(), 50000);
    EXPECT_EQ (processor.tonalEnvelope.values.back(), processor.tonalEnvelope.segments.back().y);
    EXPECT_EQ (processor.tonalEnvelope.values[2600], processor.tonalEnvelope.segments.back().y);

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
    const auto tableLength = processor.tonalEnvelope.getLength();

    ChangeCounter results (processor.resultBroadcaster);
    // These three steps reproduce the engine reporting a failure: a failed status, an empty
    // result, then the change message the processor listens for.
    processor.extractor.setStatus ({ false, "the selected area is too short" });
    processor.extractor.setResult ({});
    processor.extractor.sendChangeMessage();
    ASSERT_TRUE (results.waitForMoreThan (0));

    EXPECT_FALSE (processor.extractionSucceeded);
    EXPECT_EQ (processor.extractionMessage, "the selected area is too short");
    // The failure empties the sampler, removing both voices and sounds.
    EXPECT_EQ (processor.synth.getNumVoices(), 0);
    EXPECT_EQ (processor.synth.getNumSounds(), 0);
    // The previous result's buffers and envelopes are kept untouched.
    EXPECT_EQ (processor.extractionOutputBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.analysedRegionBuffer.getNumSamples(), 3000);
    EXPECT_EQ (processor.tonalEnvelope.getLength(), tableLength);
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

    // The new file clears the output and playback buffers to zero channels, but keeps the analysed
    // region and the success flag.
    EXPECT_EQ (processor.extractionOutputBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.extractionOutputBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.analysedRegionBuffer.getNumSamples(), 3000);
    EXPECT_TRUE (processor.extractionSucceeded);
    // The sound is removed while the voice stays, so notes find nothing to play.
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
    // A selection that differs from the defaults, so the Snapshot would catch a reset.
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
        // Searches for the "fmt " chunk after the 12-byte RIFF header, stopping while at least 20
        // bytes remain after the chunk's start.
        size_t format = 12;
        while (format + 20 < bytes.getSize() && std::memcmp (data + format, "fmt ", 4) != 0)
            ++format;
        ASSERT_LT (format + 20, bytes.getSize());
        const char oneHertz[] = { 1, 0, 0, 0, 3, 0, 0, 0 }; // rate, then bytes per second
        // In the WAV format chunk, the sample rate starts 12 bytes after the chunk id: 4 for the
        // id, 4 for the size, 2 for the format tag and 2 for the channel count.
        std::copy (oneHertz, oneHertz + 8, data + format + 12);
        ASSERT_TRUE (absurdRate.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // JUCE's own reader accepts the damaged header, so the refusal has to come from the
        // processor's checks.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (absurdRate));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->sampleRate, 1.0);
    }

    // The reason the user is given; null: some reason, whichever check refuses the file.
    const std::string unreadable ("could not read this file");
    const struct
    {
        const char* what;
        juce::File file;
        const char* refusal;
    } badFiles[] = {
        { "an empty path", juce::File(), "" }, // a cancelled dialog: nothing to say
        { "a missing file", folder.getFile ("missing.wav"), unreadable.c_str() },
        { "a folder", folder.getFolder(), unreadable.c_str() },
        { "garbage", garbage, unreadable.c_str() },
        { "no samples", empty, nullptr },
        { "a rate of 1 Hz", absurdRate, nullptr },
    };

    ChangeCounter loaded (processor.stateBroadcaster), results (processor.resultBroadcaster);
    // Taken once, so every bad file is compared with the state from before all of them.
    const Snapshot before (processor);

    for (const auto& [what, file, refusal] : badFiles)
    {
        SCOPED_TRACE (what);
        // A preset reason shows whether each refusal overwrites it.
        processor.inputRefusal = "left from before";
        EXPECT_FALSE (processor.loadInputFile (file));
        before.expectUnchangedIn (processor);

        // For cases with null, any new non-empty reason passes.
        if (refusal != nullptr)
            EXPECT_EQ (processor.inputRefusal, juce::String (refusal));
        else
            EXPECT_TRUE (processor.inputRefusal.isNotEmpty() && processor.inputRefusal != "left from before");
    }

    // After all the refusals, nothing was announced and no job was queued.
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (loaded.getCount(), 0);
    EXPECT_EQ (results.getCount(), 0);
    EXPECT_FALSE (processor.extractor.isBusy() || processor.extractor.isWorkPending());

    // A file that loads leaves no reason behind.
    ASSERT_TRUE (processor.loadInputFile (good));
    // A successful load clears any earlier refusal reason.
    EXPECT_TRUE (processor.inputRefusal.isEmpty());
    waitForIdleEngine (processor);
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
    // Waits up to 5 s for the job to start running before the new file is loaded.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return processor.extractor.isBusy(); }, 5000))
        << "the extraction never started";

    // This load happens while the extractor is busy.
    ASSERT_TRUE (processor.loadInputFile (writeKickFile (folder, "second.wav", 48000.0)));

    // The running extraction had ended before the engine took the new file.
    const auto status = processor.extractor.getStatus();
    // The status differs from the marker set earlier, which shows that the running job ended
    // before this load returned.
    EXPECT_TRUE (status.success || status.message.isNotEmpty());

    const auto request = processor.extractor.getParameters();
    EXPECT_EQ (request.startSample, 0);
    // The new request covers 150 ms of the 48000 Hz file.
    EXPECT_EQ (request.endSample, 7200);
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 48000.0);

    // The last take-over is the new file's.
    ASSERT_TRUE (waitForIdleEngine (processor));
    EXPECT_TRUE (processor.extractionSucceeded) << processor.extractionMessage;
    // The analysed region comes from the new, shorter selection and not from the 66150-sample one.
    EXPECT_LE (processor.analysedRegionBuffer.getNumSamples(), 7200);
    for (auto* envelope : envelopesOf (processor))
        EXPECT_EQ (envelope->getLength(), processor.extractionOutputBuffer.getNumSamples());
}

TEST_F (ProcessorInputLoadingTest, AFileWhoseLoadingThrowsIsRefusedAndProcessingGoesOn)
{
    processor.prepareToPlay (44100.0, 512);
    const auto ramp = makeRamp (2, 44100);
    ASSERT_TRUE (loadAndWaitForResult (processor, writeAudioFile (folder, "ramp.wav", ramp, 44100.0)));
    ASSERT_TRUE (waitForIdleEngine (processor));
    const auto kick = makeConstant (2, 3000, 0.9f);
    // A constant 0.9 result, taken over in place of the ramp's own, so the Snapshot records it.
    takeOverResult (processor, kick, kick);
    // An uncommon selection that the Snapshot must find unchanged after each fault.
    processor.selectionStart = 1000;
    processor.selectionEnd = 30000;

    ProbeBehaviour behaviour;
    // Only the probe format remains registered, so the .probe file opens through ProbeFormat.
    processor.formatManager.clearFormats();
    processor.formatManager.registerFormat (new ProbeFormat (behaviour), false);
    // The file holds WAV bytes under a .probe name; only ProbeFormat's extension matches it.
    const auto probe = writeAudioFile (folder, "damaged.probe", makeConstant (2, 100, 0.1f), 44100.0);

    const struct
    {
        const char* what;
        bool whileOpening, whileReading;
    } faults[] = {
        { "throws while opening", true, false },
        { "throws while decoding", false, true },
    };

    ChangeCounter loaded (processor.stateBroadcaster), results (processor.resultBroadcaster);
    const Snapshot before (processor);

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        behaviour.throwWhileOpening = fault.whileOpening;
        behaviour.throwWhileReading = fault.whileReading;
        behaviour.reads = 0;

        bool result = true;
        // Starting at true means an exception caught by EXPECT_NO_THROW leaves the value true, and
        // EXPECT_FALSE then fails as well.
        EXPECT_NO_THROW (result = processor.loadInputFile (probe));
        EXPECT_FALSE (result);
        EXPECT_EQ (processor.inputRefusal, "could not read this file");
        // A fault while opening never reaches a read, while a fault while decoding reads at least
        // once.
        EXPECT_EQ (behaviour.reads > 0, fault.whileReading);
        before.expectUnchangedIn (processor);
    }

    // A saved state that names such a file: no exception reaches the host, the input stays
    // and the rest of the state is applied.
    auto state = state_testing::xmlOf (state_testing::blobOf (processor));
    ASSERT_NE (state, nullptr);
    state->getChildByName ("INPUTFILEPATH")->setAttribute ("value", probe.getFullPathName());
    // A changed start value shows that the rest of the state is applied even though the file is
    // refused.
    state->getChildByName ("SLIDERSTARTSAMPLE")->setAttribute ("value", 2000);
    EXPECT_NO_THROW (state_testing::load (processor, *state));
    EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
    EXPECT_EQ (processor.inputFilePath, before.path);
    // The same reader source object remains in place, not just the same path.
    EXPECT_EQ (processor.readerSource.get(), before.source);
    EXPECT_EQ (processor.selectionStart, 2000);
    EXPECT_FALSE (processor.isSuspended());
    ASSERT_TRUE (waitForIdleEngine (processor));
    EXPECT_EQ (results.getCount(), 1); // the state's own extraction, of the ramp
    EXPECT_EQ (loaded.getCount(), 1);

    // The preview still plays the previous input: processing runs, from the old source.
    processor.selectionStart = 1000;
    // Previews from sample 1000 of the ramp, so the rendered block must match the ramp from that
    // sample within 1e-5.
    processor.playInputSelection();
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    renderLikeHost (processor, block, midi);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (samplesMatch (block, channel, 0, 512, ramp, channel, 1000, 1.0e-5f));
}

// The engine reads a second reader of the file that the preview opened. A file that gives a
// reader once, and none the second time, is refused before anything changed; given readers
// freely, the same file loads, with the engine's reader made through the processor's formats.
TEST_F (ProcessorInputLoadingTest, AFileWhoseSecondReaderCannotBeMadeIsRefusedAndThePreviousInputStays)
{
    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (loadAndWaitForResult (processor, writeKickFile (folder, "kick.wav", 48000.0)));
    ASSERT_TRUE (waitForIdleEngine (processor));
    processor.selectionStart = 1000;
    processor.selectionEnd = 5000;

    ProbeBehaviour behaviour;
    processor.formatManager.clearFormats();
    processor.formatManager.registerFormat (new ProbeFormat (behaviour), false);
    const auto probe = writeAudioFile (folder, "constant.probe", makeConstant (2, 100, 0.1f), 44100.0);

    ChangeCounter loaded (processor.stateBroadcaster), results (processor.resultBroadcaster);
    const Snapshot before (processor);

    // The preview's reader uses the one allowed reader, so the engine's second reader is refused.
    behaviour.readersLeft = 1;
    EXPECT_FALSE (processor.loadInputFile (probe));
    // Exactly one reader was made before the refusal.
    EXPECT_EQ (behaviour.readersLeft, 0);
    EXPECT_EQ (processor.inputRefusal, "could not read this file");
    before.expectUnchangedIn (processor);
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (loaded.getCount(), 0);
    EXPECT_EQ (results.getCount(), 0);
    EXPECT_FALSE (processor.extractor.isBusy() || processor.extractor.isWorkPending());

    // With no limit, the same file loads and both readers come from the probe format.
    behaviour.readersLeft = -1;
    ASSERT_TRUE (processor.loadInputFile (probe));
    EXPECT_EQ (processor.getInputSampleRate(), 44100.0);
    EXPECT_EQ (processor.extractor.getFileSampleRate(), 44100.0);
    EXPECT_TRUE (processor.extractor.hasReader());
    EXPECT_TRUE (waitForIdleEngine (processor));
}

TEST_F (ProcessorInputLoadingTest, ACompressedFileIsDecodedWhileProcessingGoesOn)
{
    ProbeBehaviour behaviour;
    // Each read records whether this processor was suspended at that moment.
    behaviour.watched = &processor;
    processor.formatManager.clearFormats();
    processor.formatManager.registerFormat (new ProbeFormat (behaviour), false);
    const auto probe = writeAudioFile (folder, "constant.probe", makeConstant (2, 100, 0.1f), 44100.0);

    ASSERT_TRUE (processor.loadInputFile (probe));

    // Decoded into memory on loading, and never while the host was held silent.
    EXPECT_NE (dynamic_cast<MemoryAudioFormatReader*> (processor.readerSource->getAudioFormatReader()), nullptr);
    EXPECT_GT (behaviour.reads.load(), 0);
    EXPECT_EQ (behaviour.readsWhileSuspended.load(), 0);
    EXPECT_FALSE (processor.isSuspended());
    waitForIdleEngine (processor);
}

TEST (ProcessorCraftedInputFiles, ARefusedFileKeepsThePreviousInputAndTheOthersAreExtractedAndPlayedSafely)
{
    // Generous enough for a sanitizer build; a hang never ends.
    constexpr int timeLimitMs = 60000;

    testing_support::TemporaryFolder folder;
    const auto good = writeKickFile (folder, "good.wav", 44100.0);

    // Each crafted file gets its own processor that first loads and extracts a good kick, so a
    // refusal can be checked against that input.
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

        // Shared, so the lambda's copy stays valid if the load hangs and the test moves on.
        auto loaded = std::make_shared<std::atomic<bool>> (false);
        auto* loading = processor.get();

        // Runs the load under the time limit; a load that does not finish in time counts as a
        // hang.
        if (! testing_support::finishesWithin (timeLimitMs, [loading, file, loaded] { *loaded = loading->loadInputFile (file); }))
        {
            // release() leaks the processor on purpose, because a hung thread may still use it.
            processor.release();
            ADD_FAILURE() << "loadInputFile hung";
            continue;
        }

        // A non-empty refusal means the file must be refused with exactly that reason and leave
        // the Snapshot unchanged.
        if (crafted.refusal.isNotEmpty())
        {
            EXPECT_FALSE (loaded->load());
            EXPECT_EQ (processor->inputRefusal, crafted.refusal);
            before.expectUnchangedIn (*processor);
            continue;
        }

        EXPECT_TRUE (loaded->load());
        EXPECT_EQ (processor->inputFilePath, file.getFullPathName());

        // The extraction the load asked for, then one that starts before the end of the first
        // one's region, which makes the engine's reader seek back.
        bool idle = waitForIdleEngine (*processor, timeLimitMs);

        // The second selection, 1000 to 6000, starts before the end of the first 0 to 6615 region.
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
        // The end is capped at the file's last sample or at 20000, whichever is smaller.
        processor->selectionEnd = static_cast<int> (juce::jmin (processor->getInputLengthInSamples() - 1, juce::int64 { 20000 }));
        processor->playInputSelection();

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        // Renders 20 blocks of 512 samples of the preview with no MIDI input.
        for (int i = 0; i < 20; ++i)
        {
            block.clear();
            renderLikeHost (*processor, block, midi);

            // Every rendered sample must be finite and within −1 to 1.
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int n = 0; n < block.getNumSamples(); ++n)
                    ASSERT_TRUE (std::isfinite (block.getSample (c, n)) && std::abs (block.getSample (c, n)) <= 1.0f)
                        << "block " << i << ", channel " << c << ", sample " << n;
        }
    }
}
