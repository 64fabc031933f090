#pragma once

#include "plugin/DevuvuduzavAudioProcessor.h"
#include "support/AudioFixtures.h"
#include "support/ChangeCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace plugin_testing
{
// Runs one block as the plug-in wrapper does: under the processor's callback lock, and
// silence instead of the callback while processing is suspended.
void renderLikeHost (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

using testing_support::ChangeCounter;

// A constant signal; every channel holds the same value.
juce::AudioBuffer<float> makeConstant (int numChannels, int numSamples, float value);

// A signal whose every sample is distinct within 997 samples and never 0; channel 1 is
// the negation of channel 0, so that a swapped or duplicated channel shows.
juce::AudioBuffer<float> makeRamp (int numChannels, int numSamples);

// Writes the buffer as a 24-bit WAV file in the folder.
juce::File writeAudioFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                           const juce::AudioBuffer<float>& buffer, double sampleRate);

// A short synthetic kick at the given rate.
juce::File writeKickFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                          double sampleRate, double lengthSeconds = 0.6);

// Puts a finished extraction into the engine, as its thread would, and lets the
// processor take it over through the engine's change message.
void takeOverResult (DevuvuduzavAudioProcessor& processor, const juce::AudioBuffer<float>& atFileRate,
                     const juce::AudioBuffer<float>& atHostRate);

// Pumps the message loop until the engine has no request left and its messages are delivered.
bool waitForIdleEngine (DevuvuduzavAudioProcessor& processor, int timeoutMs = 60000);

// Loads a file and waits until the extraction it requests has been taken over.
bool loadAndWaitForResult (DevuvuduzavAudioProcessor& processor, const juce::File& file);

// True when samples [from, from + count) of the channel equal the reference channel's
// samples starting at referenceFrom, within the tolerance; reports the first mismatch.
::testing::AssertionResult samplesMatch (const juce::AudioBuffer<float>& buffer, int channel, int from, int count,
                                         const juce::AudioBuffer<float>& reference, int referenceChannel,
                                         int referenceFrom, float tolerance = 1.0e-6f);

// True when samples [from, from + count) of the channel all hold the value.
::testing::AssertionResult samplesEqual (const juce::AudioBuffer<float>& buffer, int channel, int from, int count,
                                         float value, float tolerance = 1.0e-6f);

// The host's audio thread: renders blocks like the wrapper, paced roughly like real time,
// and records what it rendered.
class HostAudioThread : public juce::Thread
{
public:
    HostAudioThread (juce::AudioProcessor& processorToRun, int numChannels, int blockSize, int maxBlocksToRecord);
    ~HostAudioThread() override;

    void run() override;

    int getNumBlocksRendered() const noexcept { return blocksRendered.load(); }
    // Waits (pumping messages) until the given number of further blocks has been rendered.
    bool waitForBlocks (int numBlocks, int timeoutMs = 10000) const;
    const juce::AudioBuffer<float>& getRecording() const noexcept { return recording; }
    int getNumRecordedSamples() const noexcept { return blocksRendered.load() * blockSize; }

private:
    juce::AudioProcessor& processor;
    const int blockSize;
    const int maxBlocks;
    juce::AudioBuffer<float> block, recording;
    juce::MidiBuffer midi;
    std::atomic<int> blocksRendered { 0 };
};
}
