/*
 * Times the processor's audio callback on 512-sample stereo blocks at 48 kHz. The sampler case
 * hands a finished 2 s noise result to the processor through its extractor, waits on the message
 * loop until the result broadcaster reports it, then plays with or without the callback lock. The
 * preview case loads a 10 s 44.1 kHz noise file, waits likewise, and restarts playback untimed
 * whenever it stops. Each case fails the run if its last block is silent, and a plain copy gives
 * the scale.
 */
#include "plugin/DevuvuduzavAudioProcessor.h"
#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>

// The audio callback at 48 kHz in blocks of 512 stereo samples: with the sampler playing,
// with the preview playing (a 44.1 kHz file, so through the resampler), and a plain copy of
// the same block for scale.

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

// Registers on construction, counts change messages from the broadcaster, and unregisters on
// destruction. It is built before the change is triggered so that no message is missed. wait runs
// the message loop until one has arrived and returns false once the limit of 60000 passes.
struct ChangeWaiter : juce::ChangeListener
{
    explicit ChangeWaiter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeWaiter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    bool wait() { return testing_support::runMessageLoopUntil ([this] { return count.load() > 0; }, 60000); }

    juce::ChangeBroadcaster& broadcaster;
    std::atomic<int> count { 0 };
};

// Seeded noise in [-1, 1) on two channels, the same on every call.
juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

void renderBlock (DevuvuduzavAudioProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    processor.processBlock (block, midi);
}
}

// With the sampler playing; underHostLock takes the processor's callback lock around each
// block, as the plug-in wrappers do.
static void processBlockSamplerPlaying (benchmark::State& state, bool underHostLock)
{
    DevuvuduzavAudioProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);

    // A 2 s kick, taken over as a finished extraction would be.
    const auto kick = makeNoise (static_cast<int> (2.0 * hostRate));
    {
        ChangeWaiter taken (processor.resultBroadcaster);
        // Result, resampled result and analysed region all get the same noise, and the change
        // message then tells listeners that the extraction has finished.
        processor.extractor.setStatus ({ true, {} });
        processor.extractor.setResult (kick);
        processor.extractor.setResampledResult (kick);
        processor.extractor.setAnalysedRegion (kick);
        processor.extractor.sendChangeMessage();

        if (! taken.wait())
        {
            state.SkipWithError ("the result was not taken over");
            return;
        }
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer silent, noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
    int blockIndex = 0;

    // A note every 150 blocks keeps the 187-block kick sounding.
    for (auto _ : state)
    {
        // 2 s at 48 kHz is 96,000 samples, or 187.5 blocks, so the notes at blocks 0, 150, 300 and
        // so on retrigger before the sound runs out.
        auto& midi = blockIndex++ % 150 == 0 ? noteOn : silent;

        if (underHostLock)
            renderBlock (processor, block, midi);
        else
            processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        // ClobberMemory together with DoNotOptimize keeps the block's writes from being dropped as
        // unused.
        benchmark::ClobberMemory();
    }

    // Only the last block is checked, and a zero peak there means nothing played.
    if (block.getMagnitude (0, blockSize) == 0.0f)
        state.SkipWithError ("the sampler was silent");

    state.SetItemsProcessed (state.iterations() * blockSize);
}
static void BM_ProcessBlockSamplerPlaying (benchmark::State& state)
{
    processBlockSamplerPlaying (state, false);
}
BENCHMARK (BM_ProcessBlockSamplerPlaying);

static void BM_ProcessBlockSamplerPlayingUnderHostLock (benchmark::State& state)
{
    processBlockSamplerPlaying (state, true);
}
BENCHMARK (BM_ProcessBlockSamplerPlayingUnderHostLock);

static void BM_ProcessBlockPreviewPlaying (benchmark::State& state)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("input.wav");
    const double fileRate = 44100.0;
    testing_support::writeWavFile (file, makeNoise (static_cast<int> (10.0 * fileRate)), fileRate);

    DevuvuduzavAudioProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);
    {
        // Let the extraction that the load requests finish before measuring.
        ChangeWaiter taken (processor.resultBroadcaster);

        // If loading fails, the short circuit skips the wait.
        if (! processor.loadInputFile (file) || ! taken.wait())
        {
            state.SkipWithError ("the input file was not loaded");
            return;
        }
    }

    processor.selectionStart = 0;
    // The whole file: indices 0 to 440,999.
    processor.selectionEnd = static_cast<int> (10.0 * fileRate) - 1;
    processor.playInputSelection();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Once playback has stopped, restarting it is kept out of the timing so that only
        // rendering is measured.
        if (! processor.transportSource.isPlaying())
        {
            state.PauseTiming();
            processor.playInputSelection();
            state.ResumeTiming();
        }

        renderBlock (processor, block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    if (block.getMagnitude (0, blockSize) == 0.0f)
        state.SkipWithError ("the preview was silent");

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockPreviewPlaying);

static void BM_PlainBlockCopy (benchmark::State& state)
{
    const auto source = makeNoise (static_cast<int> (2.0 * hostRate));
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, source, channel, position, blockSize);

        // Wraps at 96,000 − 512 = 95,488 so that position + 512 never passes the source's end.
        // From 95,232, the next start is 95,744 mod 95,488 = 256.
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Items count samples per channel, as in the other cases, so the rates compare per sample.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_PlainBlockCopy);
