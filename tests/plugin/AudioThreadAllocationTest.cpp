/*
 * Checks that the audio thread neither allocates memory nor reads an uncompressed file. The first
 * test proves that the replaced allocation functions see operator new and malloc, and see nothing
 * for stack-only work. The parameterized test loads a kick file under each scenario's rates and
 * format, substitutes a ramp as the extracted kick, starts the preview and plays a fixed run of
 * MIDI events. It counts allocations in every block. The disk test replaces the WAV format with
 * one whose readers note their calling thread, plays the preview, and requires that no read
 * happened on the rendering thread.
 */
#include "AllocationCounter.h"
#include "PluginTestSupport.h"

#include "audiofiles/MemoryAudioFormatReader.h"
#include "audiofiles/ReadAheadAudioFormatReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plugin_testing;
using allocation_counting::ScopedAllocationCount;

TEST (AudioThreadAllocationTest, TheCounterSeesEveryKindOfAllocation)
{
    // In sanitizer builds the counter is not installed and every count would stay zero, so the
    // test skips rather than passing on counts that mean nothing.
    if (! allocation_counting::canCountAllocations())
        GTEST_SKIP() << allocation_counting::notCountingMessage;

    // none starts at -1, so if it were never assigned the equality with 0 would fail.
    long viaNew = 0, viaMalloc = 0, none = -1;

    {
        ScopedAllocationCount allocations;
        // Creating the vector and its ten ints goes through operator new, so at least one
        // allocation must be seen.
        auto vector = std::make_unique<std::vector<int>> (10);
        viaNew = allocations.getCount();
        juce::ignoreUnused (vector);
    }
    {
        ScopedAllocationCount allocations;
        juce::AudioBuffer<float> buffer (2, 100); // the framework's buffers use malloc
        viaMalloc = allocations.getCount();
    }
    {
        ScopedAllocationCount allocations;
        // A stack array filled in place must count nothing.
        float onTheStack[64] = {};
        juce::FloatVectorOperations::fill (onTheStack, 1.0f, 64);
        none = allocations.getCount();
    }

    EXPECT_GE (viaNew, 1);
    EXPECT_GE (viaMalloc, 1);
    EXPECT_EQ (none, 0);
}

namespace
{
struct Scenario
{
    const char* name;
    double hostRate, fileRate;
    bool fileBeforePrepare; // a state loaded before the host activates the plug-in
    const char* fileName = "kick.wav";
    // Lowers the processor's limit for decoding into memory, so that a small file takes
    // the read-ahead of long compressed inputs; 0 keeps the shipped limit.
    juce::int64 largestDecodedInput = 0;
};

// Lets googletest print a scenario by its name in failure messages.
void PrintTo (const Scenario& scenario, std::ostream* stream)
{
    *stream << scenario.name;
}

class ProcessBlockAllocationTest : public ::testing::TestWithParam<Scenario>
{
};
}

TEST_P (ProcessBlockAllocationTest, AllocatesNothingWhileThePreviewAndTheSamplerPlay)
{
    if (! allocation_counting::canCountAllocations())
        GTEST_SKIP() << allocation_counting::notCountingMessage;

    constexpr int blockSize = 512;
    constexpr int numBlocks = 240;
    const auto scenario = GetParam();

    testing_support::TemporaryFolder folder;
    DevuvuduzavAudioProcessor processor;
    const auto file = writeKickFile (folder, scenario.fileName, scenario.fileRate, 3.0);

    // When the file comes first, the state is loaded into a processor the host has not prepared
    // yet. Preparing then follows once the load has finished.
    if (! scenario.fileBeforePrepare)
        processor.prepareToPlay (scenario.hostRate, blockSize);

    if (scenario.largestDecodedInput > 0)
        processor.largestDecodedInput = scenario.largestDecodedInput;

    ASSERT_TRUE (loadAndWaitForResult (processor, file));
    ASSERT_TRUE (waitForIdleEngine (processor));
    // Every format alike: decoded into memory, or read ahead when too long for it.
    auto* previewReader = processor.readerSource->getAudioFormatReader();
    // The lowered limit must select the read-ahead reader and the shipped limit the in-memory
    // reader, whatever the format.
    EXPECT_EQ (dynamic_cast<ReadAheadAudioFormatReader*> (previewReader) != nullptr, scenario.largestDecodedInput > 0);
    EXPECT_EQ (dynamic_cast<MemoryAudioFormatReader*> (previewReader) != nullptr, scenario.largestDecodedInput == 0);

    if (scenario.fileBeforePrepare)
    {
        processor.prepareToPlay (scenario.hostRate, blockSize);
        ASSERT_TRUE (waitForIdleEngine (processor));
    }

    // A 20000-sample ramp is handed over as both results, so block 0 can be matched against known
    // samples.
    const auto kick = makeRamp (2, 20000);
    takeOverResult (processor, kick, kick);

    // The preview reaches the selection's end at about block 150.
    processor.selectionStart = 0;
    // The end is counted in file samples. In the upsampled case 150·512·44100/48000 = 70560; in
    // the downsampled case 150·512·96000/44100 ≈ 167183.
    processor.selectionEnd = static_cast<int> (150 * blockSize * scenario.fileRate / scenario.hostRate);
    processor.playInputSelection();

    // Every kind of event that the sampler handles, built before any block is counted.
    std::vector<juce::MidiBuffer> midi (numBlocks);
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)); };
    midi[0].addEvent (on (36), 64);
    midi[10].addEvent (on (48), 100);                                  // steals the voice
    midi[12].addEvent (juce::MidiMessage::noteOff (1, 36), 5);          // another note: nothing
    midi[20].addEvent (juce::MidiMessage::noteOff (1, 48), 0);          // cuts
    midi[25].addEvent (on (36), 0);
    midi[25].addEvent (on (37), 200);
    // Controller 64 is the sustain pedal: it goes down at block 30 and up at block 33.
    midi[30].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi[31].addEvent (juce::MidiMessage::noteOff (1, 37), 10);
    midi[33].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 300);
    midi[40].addEvent (juce::MidiMessage::pitchWheel (1, 10000), 0);
    midi[41].addEvent (juce::MidiMessage::aftertouchChange (1, 36, 20), 0);
    midi[45].addEvent (on (60), 0);
    midi[50].addEvent (juce::MidiMessage::allNotesOff (1), 0);
    midi[60].addEvent (on (40), 500);
    // From block 70 on, a note arrives every seventh block, cycling through notes 36 to 47, at
    // sample offset b within that block.
    for (int b = 70; b < numBlocks; b += 7)
        midi[static_cast<size_t> (b)].addEvent (on (36 + b % 12), b % blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<long> allocationsPerBlock;
    // Reserved up front, so storing each count never grows the vector while the loop runs.
    allocationsPerBlock.reserve (numBlocks);
    std::unique_ptr<std::thread> stopper;
    float previewEnergy = 0.0f;
    bool kickHeard = false;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The message thread's actions between blocks: a restart of the preview, and a stop
        // that waits on this thread's next block for its fade.
        if (b == 100)
            processor.playInputSelection();
        if (b == 180)
        {
            processor.playInputSelection();
            // The stop runs on its own thread because it waits for a block that only this loop
            // renders.
            stopper = std::make_unique<std::thread> ([&processor] { processor.transportSource.stop(); });
        }

        block.clear();
        {
            // The count covers only the host-like render call; clearing the block and measuring it
            // stay outside.
            ScopedAllocationCount allocations;
            renderLikeHost (processor, block, midi[static_cast<size_t> (b)]);
            allocationsPerBlock.push_back (allocations.getCount());
        }

        if (b == 0)
            kickHeard = samplesMatch (block, 1, 64, blockSize - 64, kick, 1, 0, 0.0f);
        // Blocks 21 to 24 come after the note-off cut at block 20 and before the next note at
        // block 25, so any sound there comes from the preview.
        if (b >= 21 && b < 25) // between the cut and the next note
            previewEnergy += block.getMagnitude (0, 0, blockSize);

        // A short pause per block gives background threads time between blocks, as a host's block
        // period would.
        juce::Thread::sleep (1);
    }

    // Joined after the loop, which has by then rendered the blocks the stop was waiting for.
    stopper->join();

    EXPECT_TRUE (kickHeard);
    EXPECT_GT (previewEnergy, 0.0f);
    // The stop issued from the other thread must have taken effect.
    EXPECT_FALSE (processor.transportSource.isPlaying());

    // Every block, including the preview restarts, the voice steal and the stop's fade, must show
    // zero allocations.
    for (int b = 0; b < numBlocks; ++b)
        EXPECT_EQ (allocationsPerBlock[static_cast<size_t> (b)], 0) << "block " << b;
}

// The lambda names each instantiation after its scenario. A largestDecodedInput of 1000 forces the
// read-ahead path even for the short kick file.
INSTANTIATE_TEST_SUITE_P (AudioThreadAllocationTest, ProcessBlockAllocationTest,
                          ::testing::Values (Scenario { "upsampled", 48000.0, 44100.0, false },
                                             Scenario { "downsampled", 44100.0, 96000.0, true },
                                             Scenario { "unconverted", 44100.0, 44100.0, false },
                                             // The compressed formats' decoders allocate while they read.
                                             Scenario { "flac", 48000.0, 44100.0, false, "kick.flac" },
                                             Scenario { "aiff", 48000.0, 44100.0, false, "kick.aiff" },
                                             Scenario { "ogg", 48000.0, 44100.0, false, "kick.ogg" },
                                             // Too long to decode into memory: read ahead instead.
                                             Scenario { "flacReadAhead", 48000.0, 44100.0, false, "kick.flac", 1000 },
                                             Scenario { "oggReadAhead", 44100.0, 96000.0, true, "kick.ogg", 1000 },
                                             Scenario { "wavReadAhead", 48000.0, 44100.0, false, "kick.wav", 1000 },
                                             Scenario { "aiffReadAhead", 44100.0, 96000.0, true, "kick.aiff", 1000 }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Who reads the file: the reads made on the watched thread, and all of them.
struct ReadWatch
{
    // Atomics, because the test thread writes the watched thread id while reader calls may arrive
    // from any thread.
    std::atomic<std::thread::id> watchedThread {};
    std::atomic<int> readsOnWatchedThread { 0 }, reads { 0 };
};

// A reader that reads the disk on every call, as the uncompressed formats' readers do, and
// notes the thread that calls it. It forwards to the framework's WAV reader.
class WatchedReader : public juce::AudioFormatReader
{
public:
    // The base gets no stream, and all reads go to the wrapped reader. Its format fields are
    // copied so callers see the same file through the wrapper.
    WatchedReader (std::unique_ptr<juce::AudioFormatReader> readerToWatch, ReadWatch& watchToUse)
        : juce::AudioFormatReader (nullptr, readerToWatch->getFormatName()),
          reader (std::move (readerToWatch)), watch (watchToUse)
    {
        sampleRate = reader->sampleRate;
        bitsPerSample = reader->bitsPerSample;
        lengthInSamples = reader->lengthInSamples;
        numChannels = reader->numChannels;
        usesFloatingPointData = reader->usesFloatingPointData;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Every read is counted, so the test can confirm that the watched format opened the file
        // at all.
        ++watch.reads;

        if (std::this_thread::get_id() == watch.watchedThread.load())
            ++watch.readsOnWatchedThread;

        return reader->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    ReadWatch& watch;
};

// WAV files named ".watched", in the place of the input WAV format; its readers are watched.
class WatchedWavFormat : public juce::WavAudioFormat
{
public:
    explicit WatchedWavFormat (ReadWatch& watchToUse) : watch (watchToUse) {}

    // Only .watched files match this format, so the test file is routed to it.
    juce::StringArray getFileExtensions() const override { return { ".watched" }; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat::createReaderFor (stream, deleteStreamIfOpeningFails));
        // The wrapper takes ownership of the inner reader. A file the WAV format cannot open
        // yields null, just as the base format does.
        return reader != nullptr ? new WatchedReader (std::move (reader), watch) : nullptr;
    }

private:
    ReadWatch& watch;
};
}

TEST (AudioThreadDiskTest, TheAudioThreadNeverReadsAnUncompressedFile)
{
    constexpr int blockSize = 512;
    const auto kick = makeRamp (2, 3 * 44100);

    // Short enough for memory, and (with the limit lowered) read ahead instead.
    for (const juce::int64 largestDecodedInput : { juce::int64 { 0 }, juce::int64 { 1000 } })
    {
        // Labels any failure with the reader path that was under test.
        SCOPED_TRACE (largestDecodedInput == 0 ? "in memory" : "read ahead");
        testing_support::TemporaryFolder folder;
        const auto file = folder.getFile ("kick.watched");
        ASSERT_TRUE (testing_support::writeWavFile (file, kick, 44100.0));

        ReadWatch watch;
        DevuvuduzavAudioProcessor processor;
        processor.formatManager.clearFormats();
        // Clearing the formats first makes the watched format the only one the processor can open
        // files with. The manager takes ownership of the new format.
        processor.formatManager.registerFormat (new WatchedWavFormat (watch), false);
        processor.prepareToPlay (48000.0, blockSize);

        if (largestDecodedInput > 0)
            processor.largestDecodedInput = largestDecodedInput;

        ASSERT_TRUE (processor.loadInputFile (file));
        ASSERT_TRUE (waitForIdleEngine (processor));
        ASSERT_GT (watch.reads.load(), 0) << "the watched format did not open the file";

        processor.selectionStart = 0;
        // The selection runs to the ramp's last sample index.
        processor.selectionEnd = kick.getNumSamples() - 1;
        processor.playInputSelection();

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        float previewEnergy = 0.0f;
        // Only from here on is this thread watched, so reads made during loading do not count
        // against it.
        watch.watchedThread = std::this_thread::get_id();

        for (int b = 0; b < 100; ++b)
        {
            block.clear();
            renderLikeHost (processor, block, midi);
            previewEnergy += block.getMagnitude (0, 0, blockSize);
        }

        // Cleared so that reads after the rendering loop are not attributed to this thread.
        watch.watchedThread = std::thread::id();
        EXPECT_GT (previewEnergy, 0.0f);
        // Reads made by background threads add to reads but not to readsOnWatchedThread, so only
        // reads on the rendering thread fail this check.
        EXPECT_EQ (watch.readsOnWatchedThread.load(), 0);
    }
}
