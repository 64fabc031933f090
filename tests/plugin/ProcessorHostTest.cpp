/*
 * Tests how the processor presents itself to a host. They cover its bus layout, which output
 * layouts it accepts, how prepareToPlay reacts to the host's sample rate, that destroying it
 * during an extraction goes through, and what the factory returns. The rate tests load a generated
 * kick file and wait for the extraction result through a ChangeCounter on the result broadcaster.
 * They then compare the playback buffer's length with the extraction output scaled by the host
 * rate over the file rate, and render notes block by block through renderLikeHost.
 */
#include "PluginTestSupport.h"

#include "plugin/SampVoice.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace plugin_testing;

namespace
{
// Google Test builds a new fixture for each test, so every test gets its own processor and
// temporary folder.
class ProcessorHostTest : public ::testing::Test
{
protected:
    testing_support::TemporaryFolder folder;
    DevuvuduzavAudioProcessor processor;
};

// Builds a layout with one output bus of the given set and no input bus, so a support check judges
// only the output choice.
juce::AudioProcessor::BusesLayout layoutWithOutput (const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (output);
    return layout;
}
}

TEST_F (ProcessorHostTest, DeclaresOneStereoOutputNamedOutputAndNoInput)
{
    // The argument is JUCE's isInput flag: false counts output buses and true counts input buses.
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_NE (processor.getBus (false, 0), nullptr);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

TEST_F (ProcessorHostTest, AcceptsMonoAndStereoOutputsOnly)
{
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& [set, expected] : cases)
    {
        // Labels any failure in this iteration with the channel set's description.
        SCOPED_TRACE (set.getDescription());
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutWithOutput (set)), expected);
    }

    // A layout with no output bus at all is refused as well.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({}));

    // The host's way: the processor takes a mono layout and refuses 5.1.
    EXPECT_TRUE (processor.setBusesLayout (layoutWithOutput (juce::AudioChannelSet::mono())));
    // The channel count follows the accepted mono layout. After the refused 5.1 request it is
    // still 1, so a refusal leaves the previous layout in place.
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    EXPECT_FALSE (processor.setBusesLayout (layoutWithOutput (juce::AudioChannelSet::create5point1())));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

TEST_F (ProcessorHostTest, PrepareToPlayWithoutAnInputOnlyPassesTheRateOn)
{
    ChangeCounter results (processor.resultBroadcaster);
    // With no input file loaded, prepareToPlay only records the rate in the extractor and the
    // processor; no job is queued.
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.extractor.getHostSampleRate(), 48000.0);
    EXPECT_EQ (processor.lastSampleRate, 48000.0);
    EXPECT_FALSE (processor.extractor.isWorkPending() || processor.extractor.isBusy());
    // Running the message loop for 300 ms lets any queued change message arrive before the count
    // is checked.
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (results.getCount(), 0);
}

TEST_F (ProcessorHostTest, ANewHostRateReextractsAndTheSamplerPlaysTheNewLength)
{
    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (loadAndWaitForResult (processor, writeKickFile (folder, "kick.wav", 44100.0)));
    ASSERT_TRUE (waitForIdleEngine (processor));
    ASSERT_TRUE (processor.extractionSucceeded) << processor.extractionMessage;

    const auto fileRateLength = processor.extractionOutputBuffer.getNumSamples();
    // With the host at the file's rate, the played copy has exactly the extraction output's
    // length.
    EXPECT_EQ (processor.playbackBuffer.getNumSamples(), fileRateLength);

    // The same rate again asks for nothing.
    ChangeCounter results (processor.resultBroadcaster);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_FALSE (processor.extractor.isWorkPending() || processor.extractor.isBusy());
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (results.getCount(), 0);

    // A new rate re-extracts, and the result is converted to it.
    processor.prepareToPlay (96000.0, 512);
    // Waits for the first result broadcast that follows the rate change.
    ASSERT_TRUE (results.waitForMoreThan (0));
    ASSERT_TRUE (waitForIdleEngine (processor));
    ASSERT_TRUE (processor.extractionSucceeded) << processor.extractionMessage;

    const auto played = processor.playbackBuffer.getNumSamples();
    // For example, 10000 output samples at 44100 Hz become about 21769 at 96000 Hz; the tolerance
    // is 1% of the output length.
    EXPECT_NEAR (played, processor.extractionOutputBuffer.getNumSamples() * 96000.0 / 44100.0,
                 processor.extractionOutputBuffer.getNumSamples() * 0.01);

    // A note plays exactly the new buffer, to its end.
    const auto blocks = played / 512 + 2;
    // Two blocks beyond the played length leave room to check silence after the sample ends. For
    // example, 21769 samples give 42 + 2 = 44 blocks, or 22528 samples.
    juce::AudioBuffer<float> stream (2, blocks * 512), block (2, 512);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        // Only the first block carries the note-on, at offset 0, so the sampler's output starts at
        // stream sample 0.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
        block.clear();
        renderLikeHost (processor, block, midi);
        for (int channel = 0; channel < 2; ++channel)
            stream.copyFrom (channel, b * 512, block, channel, 0, 512);
    }

    // Output channels past the playback buffer's last channel are compared with that last channel,
    // so a mono result must appear on both outputs.
    const auto lastChannel = processor.playbackBuffer.getNumChannels() - 1;
    for (int channel = 0; channel < 2; ++channel)
    {
        // A tolerance of 0 demands the exact playback samples, and everything after them must be
        // silent.
        EXPECT_TRUE (samplesMatch (stream, channel, 0, played, processor.playbackBuffer, juce::jmin (channel, lastChannel), 0, 0.0f));
        EXPECT_TRUE (samplesEqual (stream, channel, played, blocks * 512 - played, 0.0f));
    }

    // Once more at that rate: nothing new.
    const auto count = results.getCount();
    // A repeat call at the rate already in use must not start another extraction or broadcast.
    processor.prepareToPlay (96000.0, 512);
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (results.getCount(), count);
}

TEST (ProcessorLifetimeTest, DestroyingTheProcessorDuringAnExtractionIsSafe)
{
    testing_support::TemporaryFolder folder;
    const auto file = writeKickFile (folder, "long.wav", 44100.0, 2.0);

    for (int round = 0; round < 3; ++round)
    {
        auto processor = std::make_unique<DevuvuduzavAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (processor->loadInputFile (file));
        // 66150 samples is 1.5 s of the 2 s file at 44100 Hz, enough to keep the extractor busy.
        processor->selectionEnd = 66150;
        processor->startExtraction();
        // Waits up to 2000 ms for the job to start. The result is not asserted, so a round whose
        // job ended sooner still destroys the processor; the 50 ms loop afterwards delivers any
        // message still queued for it.
        testing_support::runMessageLoopUntil ([&] { return processor->extractor.isBusy(); }, 2000);
        processor.reset();
        testing_support::runMessageLoopFor (50);
    }
}

TEST (ProcessorLifetimeTest, TheFactoryMakesTheInstrument)
{
    // The unique_ptr takes ownership of the processor returned by the factory.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<DevuvuduzavAudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), "zazirovir");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    // The processor publishes no host-automatable parameters.
    EXPECT_TRUE (processor->getParameters().isEmpty());
}
