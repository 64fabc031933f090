/*
 * Helpers shared by the plug-in tests: rendering a block the way a host does, generated test
 * signals and files, handing a finished extraction to the processor, waits that pump the message
 * loop until the engine is idle or a result has arrived, sample comparisons that report the first
 * mismatch, and a thread that renders and records blocks like a host's audio thread. The waits
 * must run on the test's own thread, because they pump the message loop there. The engine's and
 * the processor's change messages are delivered only through that loop, so this is also when the
 * processor and each ChangeCounter see them.
 */
#include "PluginTestSupport.h"

#include "support/MessageLoop.h"

#include <cmath>

namespace plugin_testing
{
void renderLikeHost (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The lock is held across both the suspension check and the callback. Without it, a suspension
    // taken under the same callback lock could land between the check and processBlock.
    const juce::ScopedLock sl (processor.getCallbackLock());

    if (processor.isSuspended())
        buffer.clear();
    else
        processor.processBlock (buffer, midi);
}

juce::AudioBuffer<float> makeConstant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);

    return buffer;
}

juce::AudioBuffer<float> makeRamp (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The value runs from 0.05 at i = 0 to about 0.949 at i = 996, then repeats (i = 997 gives
        // 0.05 again). It never reaches 0, and odd channels get the negated value.
        const auto value = 0.05f + 0.9f * static_cast<float> (i % 997) / 997.0f;

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, channel % 2 == 0 ? value : -value);
    }

    return buffer;
}

juce::File writeAudioFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                           const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto file = folder.getFile (name);
    // EXPECT rather than ASSERT: a failed write is reported under the file's name, but the file is
    // still returned, and the caller's later load then fails on it.
    EXPECT_TRUE (testing_support::writeAudioFile (file, buffer, sampleRate)) << name;
    return file;
}

juce::File writeKickFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                          double sampleRate, double lengthSeconds)
{
    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.numChannels = 2;
    kick.lengthSeconds = lengthSeconds;
    kick.leadInSeconds = 0.01;
    return writeAudioFile (folder, name, testing_support::makeSyntheticKick (kick), sampleRate);
}

void takeOverResult (DevuvuduzavAudioProcessor& processor, const juce::AudioBuffer<float>& atFileRate,
                     const juce::AudioBuffer<float>& atHostRate)
{
    // The counter is attached before the message is sent, so that the processor's broadcast cannot
    // be missed.
    ChangeCounter results (processor.resultBroadcaster);
    processor.extractor.setStatus ({ true, {} });
    processor.extractor.setAnalysedRegion (atFileRate);
    processor.extractor.setResult (atFileRate);
    processor.extractor.setResampledResult (atHostRate);
    // The message is asynchronous: the processor takes the result over only when the message loop
    // delivers it, which the wait below depends on.
    processor.extractor.sendChangeMessage();
    EXPECT_TRUE (results.waitForMoreThan (0));
}

bool waitForIdleEngine (DevuvuduzavAudioProcessor& processor, int timeoutMs)
{
    auto& engine = processor.extractor;
    // Both conditions are polled together, so a request that is queued but not yet taken does not
    // count as idle.
    const auto idle = testing_support::runMessageLoopUntil (
        [&engine] { return ! engine.isBusy() && ! engine.isWorkPending(); }, timeoutMs);

    // The thread may be just between taking the request and setting its busy flag.
    testing_support::runMessageLoopFor (150);
    // The second check catches a request that the thread took between the first check and the 150
    // ms pause.
    const auto stillIdle = testing_support::runMessageLoopUntil (
        [&engine] { return ! engine.isBusy() && ! engine.isWorkPending(); }, timeoutMs);
    // The last 50 ms lets messages posted by work that has just finished be delivered before the
    // caller inspects the processor. The result is true only if both checks found the engine idle.
    testing_support::runMessageLoopFor (50);
    return idle && stillIdle;
}

bool loadAndWaitForResult (DevuvuduzavAudioProcessor& processor, const juce::File& file)
{
    // The counter is attached before loading, so a result broadcast triggered during the load
    // itself is still counted.
    ChangeCounter results (processor.resultBroadcaster);

    // A refused file returns false at once, without waiting for a result that will never come.
    if (! processor.loadInputFile (file))
        return false;

    return results.waitForMoreThan (0);
}

::testing::AssertionResult samplesMatch (const juce::AudioBuffer<float>& buffer, int channel, int from, int count,
                                         const juce::AudioBuffer<float>& reference, int referenceChannel,
                                         int referenceFrom, float tolerance)
{
    // Both ranges are checked before any read, so a range past either buffer fails with a message
    // instead of reading out of bounds. For example, from 500 with count 100 on a 512-sample
    // buffer fails.
    if (from < 0 || from + count > buffer.getNumSamples() || referenceFrom < 0
        || referenceFrom + count > reference.getNumSamples())
        return ::testing::AssertionFailure() << "range " << from << "+" << count << " (reference " << referenceFrom
                                             << ") is outside the buffers";

    for (int i = 0; i < count; ++i)
    {
        const auto actual = buffer.getSample (channel, from + i);
        const auto expected = reference.getSample (referenceChannel, referenceFrom + i);

        // Written so that a NaN on either side is a mismatch.
        if (! (std::abs (actual - expected) <= tolerance))
            return ::testing::AssertionFailure() << "sample " << from + i << " of channel " << channel << " is "
                                                 << actual << ", expected " << expected << " (reference sample "
                                                 << referenceFrom + i << ")";
    }

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult samplesEqual (const juce::AudioBuffer<float>& buffer, int channel, int from, int count,
                                         float value, float tolerance)
{
    if (from < 0 || from + count > buffer.getNumSamples())
        return ::testing::AssertionFailure() << "range " << from << "+" << count << " is outside the buffer";

    // As in samplesMatch, the negated comparison makes a NaN sample a mismatch.
    for (int i = from; i < from + count; ++i)
        if (! (std::abs (buffer.getSample (channel, i) - value) <= tolerance))
            return ::testing::AssertionFailure() << "sample " << i << " of channel " << channel << " is "
                                                 << buffer.getSample (channel, i) << ", expected " << value;

    return ::testing::AssertionSuccess();
}

HostAudioThread::HostAudioThread (juce::AudioProcessor& processorToRun, int numChannels, int samplesPerBlock,
                                  int maxBlocksToRecord)
    : juce::Thread ("host audio"),
      processor (processorToRun),
      blockSize (samplesPerBlock),
      maxBlocks (maxBlocksToRecord),
      block (numChannels, samplesPerBlock),
      recording (numChannels, samplesPerBlock * maxBlocksToRecord)
{
    // The recording holds maxBlocks blocks. It is cleared so that any part not yet rendered reads
    // as silence.
    recording.clear();
}

HostAudioThread::~HostAudioThread()
{
    // Waits up to two seconds for run to leave before the buffers and the processor reference go
    // away.
    stopThread (2000);
}

void HostAudioThread::run()
{
    // The loop stops at maxBlocks, so the write offset below never passes the recording's end.
    while (! threadShouldExit() && blocksRendered.load() < maxBlocks)
    {
        block.clear();
        midi.clear();
        renderLikeHost (processor, block, midi);

        // The offset uses the count from before this block: block 3 of 512 samples lands at sample
        // 1536.
        const auto offset = blocksRendered.load() * blockSize;

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            recording.copyFrom (channel, offset, block, channel, 0, blockSize);

        // The count is raised only after the block has been copied in. Because it is atomic, a
        // reader that sees the new count also sees the copied samples.
        ++blocksRendered;
        juce::Thread::sleep (1);
    }
}

bool HostAudioThread::waitForBlocks (int numBlocks, int timeoutMs) const
{
    // The target is relative to what has been rendered so far: with 40 blocks done and numBlocks
    // 8, it waits for 48.
    const auto target = getNumBlocksRendered() + numBlocks;
    return testing_support::runMessageLoopUntil ([this, target] { return getNumBlocksRendered() >= target; },
                                                 timeoutMs);
}
}
