#include "AllocationCounter.h"
#include "PluginTestSupport.h"

#include "audiofiles/ReadAheadAudioFormatReader.h"

#include <gtest/gtest.h>

#include <thread>

using namespace plugin_testing;
using allocation_counting::ScopedAllocationCount;

TEST (AudioThreadAllocationTest, TheCounterSeesEveryKindOfAllocation)
{
    if (! allocation_counting::canCountAllocations())
        GTEST_SKIP() << allocation_counting::notCountingMessage;

    long viaNew = 0, viaMalloc = 0, none = -1;

    {
        ScopedAllocationCount allocations;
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

    if (! scenario.fileBeforePrepare)
        processor.prepareToPlay (scenario.hostRate, blockSize);

    if (scenario.largestDecodedInput > 0)
        processor.largestDecodedInput = scenario.largestDecodedInput;

    ASSERT_TRUE (loadAndWaitForResult (processor, file));
    ASSERT_TRUE (waitForIdleEngine (processor));
    EXPECT_EQ (dynamic_cast<ReadAheadAudioFormatReader*> (processor.readerSource->getAudioFormatReader()) != nullptr,
               scenario.largestDecodedInput > 0);

    if (scenario.fileBeforePrepare)
    {
        processor.prepareToPlay (scenario.hostRate, blockSize);
        ASSERT_TRUE (waitForIdleEngine (processor));
    }

    const auto kick = makeRamp (2, 20000);
    takeOverResult (processor, kick, kick);

    // The preview reaches the selection's end at about block 150.
    processor.selectionStart = 0;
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
    midi[30].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi[31].addEvent (juce::MidiMessage::noteOff (1, 37), 10);
    midi[33].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 300);
    midi[40].addEvent (juce::MidiMessage::pitchWheel (1, 10000), 0);
    midi[41].addEvent (juce::MidiMessage::aftertouchChange (1, 36, 20), 0);
    midi[45].addEvent (on (60), 0);
    midi[50].addEvent (juce::MidiMessage::allNotesOff (1), 0);
    midi[60].addEvent (on (40), 500);
    for (int b = 70; b < numBlocks; b += 7)
        midi[static_cast<size_t> (b)].addEvent (on (36 + b % 12), b % blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<long> allocationsPerBlock;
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
            stopper = std::make_unique<std::thread> ([&processor] { processor.transportSource.stop(); });
        }

        block.clear();
        {
            ScopedAllocationCount allocations;
            renderLikeHost (processor, block, midi[static_cast<size_t> (b)]);
            allocationsPerBlock.push_back (allocations.getCount());
        }

        if (b == 0)
            kickHeard = samplesMatch (block, 1, 64, blockSize - 64, kick, 1, 0, 0.0f);
        if (b >= 21 && b < 25) // between the cut and the next note
            previewEnergy += block.getMagnitude (0, 0, blockSize);

        juce::Thread::sleep (1);
    }

    stopper->join();

    EXPECT_TRUE (kickHeard);
    EXPECT_GT (previewEnergy, 0.0f);
    EXPECT_FALSE (processor.transportSource.isPlaying());

    for (int b = 0; b < numBlocks; ++b)
        EXPECT_EQ (allocationsPerBlock[static_cast<size_t> (b)], 0) << "block " << b;
}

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
                                             Scenario { "oggReadAhead", 44100.0, 96000.0, true, "kick.ogg", 1000 }),
                          [] (const auto& info) { return std::string (info.param.name); });
