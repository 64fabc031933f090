/*
 * Checks SectionableAudioTransportSource, a transport that plays a positionable source through
 * setSource, setSection and start after prepareToPlay. It converts between the source rate given
 * to setSource and the output rate given to prepareToPlay, and counts positions and length at the
 * output rate. It stops on its own in the block where the section end is passed, fades out over at
 * most 256 samples when stop is called, and keeps non-finite samples out of its output. The test
 * thread calls getNextAudioBlock itself in place of an audio device, except in one test where stop
 * runs on a second thread while this thread renders.
 */
#include "PluginTestSupport.h"

#include "plugin/SectionableAudioTransportSource.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plugin_testing;

namespace
{
class SectionableTransportTest : public ::testing::Test
{
protected:
    void SetUp() override { formats.registerBasicFormats(); }

    // Each call writes a new numbered file, so several sources in one test never share a file.
    // EXPECT_NE is used here because gtest allows ASSERT only in functions that return void.
    std::unique_ptr<SectionableAudioFormatReaderSource> openSource (const juce::AudioBuffer<float>& signal)
    {
        const auto file = writeAudioFile (folder, "input" + juce::String (++fileCount) + ".wav", signal, 44100.0);
        auto source = std::make_unique<SectionableAudioFormatReaderSource> (formats.createReaderFor (file), true);
        EXPECT_NE (source->getAudioFormatReader(), nullptr);
        return source;
    }

    // The block is cleared first, so these tests can check the sound but cannot tell a written
    // zero from a sample left alone.
    static juce::AudioBuffer<float> render (SectionableAudioTransportSource& transport, int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, numSamples));
        return block;
    }

    testing_support::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    int fileCount = 0;
};
}

TEST_F (SectionableTransportTest, PlaysTheSectionAndFallsSilentFromTheBlockAfterItsEnd)
{
    const auto signal = makeRamp (2, 20000);
    auto source = openSource (signal);
    SectionableAudioTransportSource transport;
    transport.prepareToPlay (512, 44100.0);
    transport.setSource (source.get(), 44100.0);
    // The section runs from sample 300 to sample 1300, which is 1000 samples.
    transport.setSection (300, 1300);
    transport.start();
    ASSERT_TRUE (transport.isPlaying());

    // At the file's own rate the preview is the file, sample for sample.
    const auto first = render (transport, 512);
    EXPECT_TRUE (transport.isPlaying());
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (samplesMatch (first, channel, 0, 512, signal, channel, 300, 1.0e-5f));

    // The block in which the reader passes the section end is delivered whole, unfaded.
    const auto second = render (transport, 512);
    EXPECT_FALSE (transport.isPlaying());
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_TRUE (samplesMatch (second, channel, 0, 1000 - 512, signal, channel, 812, 1.0e-5f));
        EXPECT_TRUE (samplesEqual (second, channel, 1000 - 512, 2 * 512 - 1000, 0.0f));
    }

    const auto third = render (transport, 512);
    EXPECT_TRUE (samplesEqual (third, 0, 0, 512, 0.0f));
    EXPECT_TRUE (samplesEqual (third, 1, 0, 512, 0.0f));
}

TEST_F (SectionableTransportTest, AReaderSourceWithoutASectionPlaysNothing)
{
    // No setSection call: the reader's section end stays at 0, so the first block is silent and
    // playback ends.
    auto source = openSource (makeConstant (2, 20000, 0.5f));
    SectionableAudioTransportSource transport;
    transport.prepareToPlay (512, 44100.0);
    transport.setSource (source.get(), 44100.0);
    transport.start();

    const auto block = render (transport, 512);
    EXPECT_TRUE (samplesEqual (block, 0, 0, 512, 0.0f));
    EXPECT_FALSE (transport.isPlaying());
}

TEST_F (SectionableTransportTest, StopFadesOutOverAtMost256SamplesInTheNextBlock)
{
    // Without a running audio callback, stop waits about a second and the transport is left
    // stopping: the next block is the faded one.
    for (const int blockSize : { 128, 1024 })
    {
        SCOPED_TRACE ("block size " + juce::String (blockSize));

        auto source = openSource (makeConstant (2, 20000, 0.5f));
        SectionableAudioTransportSource transport;
        transport.prepareToPlay (blockSize, 44100.0);
        transport.setSource (source.get(), 44100.0);
        transport.setSection (0, 20000);
        transport.start();
        EXPECT_TRUE (samplesEqual (render (transport, blockSize), 0, 0, blockSize, 0.5f));

        transport.stop();
        // Playing is already false as soon as stop returns, even though the faded block is still
        // to be rendered.
        EXPECT_FALSE (transport.isPlaying());

        const auto faded = render (transport, blockSize);
        // With 128-sample blocks the fade fills the whole block. With 1024-sample blocks it uses
        // the first 256 samples, and the remaining 768 must be zero. The fade is linear: sample i
        // is 0.5 * (1 - i / fadeLength), so with a length of 256, sample 128 is 0.25.
        const auto fadeLength = juce::jmin (256, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < fadeLength; ++i)
                ASSERT_NEAR (faded.getSample (channel, i), 0.5f * (1.0f - static_cast<float> (i) / static_cast<float> (fadeLength)), 1.0e-5f)
                    << "sample " << i << " of channel " << channel;

            EXPECT_TRUE (samplesEqual (faded, channel, fadeLength, blockSize - fadeLength, 0.0f));
        }

        EXPECT_TRUE (samplesEqual (render (transport, blockSize), 0, 0, blockSize, 0.0f));
    }
}

TEST_F (SectionableTransportTest, StopWithARunningCallbackReturnsAfterTheFadedBlock)
{
    // 441000 samples is ten seconds at 44.1 kHz of a constant 0.5.
    auto source = openSource (makeConstant (2, 441000, 0.5f));
    SectionableAudioTransportSource transport;
    transport.prepareToPlay (256, 44100.0);
    transport.setSource (source.get(), 44100.0);
    transport.setSection (0, 441000);
    transport.start();

    std::atomic<bool> stopReturned { false };
    // stop runs on a second thread while this thread plays the audio callback. The test expects
    // stop to return only after the faded block has been rendered.
    std::thread requester ([&] { transport.stop(); stopReturned = true; });

    // Rendering until stop has returned: the first block that is not full is the fade, and
    // every block after it is silent.
    std::vector<float> firstSamples, lastSamples;
    int fadedBlocks = 0, silentBlocks = 0, fullBlocks = 0, blocks = 0;

    // The 2000-block cap ends the loop if stop never returns.
    while (! stopReturned && blocks < 2000)
    {
        const auto block = render (transport, 256);
        ++blocks;

        // Blocks are sorted by channel 0 alone: all 0.5, all zero, or otherwise faded.
        if (samplesEqual (block, 0, 0, 256, 0.5f))
        {
            EXPECT_EQ (fadedBlocks + silentBlocks, 0) << "the preview came back after its fade";
            ++fullBlocks;
        }
        else if (samplesEqual (block, 0, 0, 256, 0.0f))
        {
            ++silentBlocks;
        }
        else
        {
            EXPECT_NEAR (block.getSample (0, 0), 0.5f, 1.0e-6f);
            // With 256-sample blocks the fade spans the whole block, so sample 128 is 0.5 * (1 -
            // 128/256) = 0.25.
            EXPECT_NEAR (block.getSample (0, 128), 0.25f, 1.0e-5f);
            ++fadedBlocks;
        }

        // Sleeping gives the requester thread time to see the rendered block and return from stop.
        juce::Thread::sleep (1);
    }

    requester.join();
    EXPECT_TRUE (stopReturned.load());
    EXPECT_EQ (fadedBlocks, 1);
    EXPECT_FALSE (transport.isPlaying());
}

TEST_F (SectionableTransportTest, PositionsAndLengthAreCountedAtTheOutputRate)
{
    auto source = openSource (makeConstant (2, 20000, 0.5f));
    SectionableAudioTransportSource transport;
    transport.prepareToPlay (512, 48000.0);
    transport.setSource (source.get(), 44100.0);

    // Worked through: 20000 * 48000 / 44100 is about 21768.7, which truncates to 21768.
    EXPECT_EQ (transport.getTotalLength(), static_cast<juce::int64> (20000.0 * 48000.0 / 44100.0));

    transport.setNextReadPosition (9600);
    // Worked through: 9600 * 44100 / 48000 = 8820 source samples. Converting back may round, hence
    // the tolerance of one below.
    EXPECT_EQ (source->getNextReadPosition(), static_cast<juce::int64> (9600.0 * 44100.0 / 48000.0));
    EXPECT_NEAR (static_cast<double> (transport.getNextReadPosition()), 9600.0, 1.0);

    // Without a source rate there is no conversion.
    transport.setSource (source.get(), 0.0);
    EXPECT_EQ (transport.getTotalLength(), 20000);
    transport.setNextReadPosition (1234);
    EXPECT_EQ (transport.getNextReadPosition(), 1234);
    EXPECT_FALSE (transport.isLooping());
}

TEST_F (SectionableTransportTest, StartNeedsASourceAndAnnouncesItself)
{
    auto source = openSource (makeConstant (2, 20000, 0.5f));
    SectionableAudioTransportSource transport;
    // messages counts the transport's change notifications, which arrive through the message loop.
    ChangeCounter messages (transport);
    transport.prepareToPlay (512, 44100.0);

    // Starting without a source does nothing: no notification during 50 ms of message loop, no
    // playback, silent output, and zero length and position.
    transport.start();
    testing_support::runMessageLoopFor (50);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (messages.getCount(), 0);
    EXPECT_TRUE (samplesEqual (render (transport, 512), 0, 0, 512, 0.0f));
    EXPECT_EQ (transport.getTotalLength(), 0);
    EXPECT_EQ (transport.getNextReadPosition(), 0);

    transport.setSource (source.get(), 44100.0);
    transport.setSection (0, 20000);
    transport.start();
    EXPECT_TRUE (transport.isPlaying());
    // The notification for a real start is asynchronous, so the test waits up to 2000 ms for at
    // least one.
    EXPECT_TRUE (messages.waitForMoreThan (0, 2000));
}

TEST_F (SectionableTransportTest, InstallingTheSameSourceAgainRewindsItAndStopsIt)
{
    auto source = openSource (makeConstant (2, 20000, 0.5f));
    SectionableAudioTransportSource transport;
    transport.prepareToPlay (512, 44100.0);
    transport.setSource (source.get(), 44100.0);
    transport.setSection (5000, 20000);
    transport.start();
    render (transport, 512);
    // One rendered block moves the source past the section start at 5000.
    EXPECT_GT (source->getNextReadPosition(), 5000);

    transport.setSource (source.get(), 44100.0);
    EXPECT_EQ (source->getNextReadPosition(), 0);
    EXPECT_FALSE (transport.isPlaying());
}

TEST_F (SectionableTransportTest, ConvertsTheFileRateToTheHostRate)
{
    // A 441 Hz sine at 44.1 kHz played at 48 kHz keeps its frequency: 0.1 s of output holds
    // 44.1 periods (played unconverted it would hold 48).
    juce::AudioBuffer<float> sine (1, 44100);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 441.0f * static_cast<float> (i) / 44100.0f));

    auto source = openSource (sine);
    SectionableAudioTransportSource transport;
    // A 4800-sample block at 48 kHz is 0.1 s, so about 44 rising zero crossings are expected if
    // the rate is converted.
    transport.prepareToPlay (4800, 48000.0);
    transport.setSource (source.get(), 44100.0);
    transport.setSection (0, 44100);
    transport.start();

    // The first block is thrown away so the resampler's start-up transient is not counted.
    render (transport, 4800); // let the resampler's filter settle
    const auto block = render (transport, 4800);

    int rising = 0;
    for (int i = 1; i < block.getNumSamples(); ++i)
        if (block.getSample (0, i - 1) < 0.0f && block.getSample (0, i) >= 0.0f)
            ++rising;

    EXPECT_NEAR (rising, 44, 1);
    // A mono file plays on both channels.
    EXPECT_TRUE (samplesMatch (block, 1, 0, 4800, block, 0, 0));
}

namespace
{
// A long constant signal with a stretch of NaN in it, as a source other than a file reader
// could give: only the preview's last guard stands between it and the host.
class DamagedSource : public juce::PositionableAudioSource
{
public:
    static constexpr float level = 0.5f;
    // Samples 3000 to 3009 are NaN in every channel, and every other sample is 0.5.
    static constexpr juce::int64 damageStart = 3000, damageEnd = 3010;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        {
            for (int i = 0; i < info.numSamples; ++i)
            {
                const auto at = position + i;
                const bool damaged = at >= damageStart && at < damageEnd;
                info.buffer->setSample (channel, info.startSample + i,
                                        damaged ? std::numeric_limits<float>::quiet_NaN() : level);
            }
        }

        // The position moves once per block after all channels are filled, so every channel sees
        // the same source positions.
        position += info.numSamples;
    }

    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    // The total length is large enough that the source never runs out within the test's 40 blocks.
    juce::int64 getTotalLength() const override { return 1000000; }
    bool isLooping() const override { return false; }

private:
    juce::int64 position = 0;
};
}

TEST_F (SectionableTransportTest, ANonFiniteStretchIsSilencedAndTheResamplerRecoversAfterIt)
{
    // Down, up and not converted: the resampler's filter runs before or after its
    // interpolation, or not at all.
    for (const double sourceRate : { 88200.0, 32000.0, 44100.0 })
    {
        SCOPED_TRACE (sourceRate);
        DamagedSource source;
        SectionableAudioTransportSource transport;
        transport.prepareToPlay (512, 44100.0);
        // No section is set, yet the test expects this source, which is not a file reader, to play
        // at its level.
        transport.setSource (&source, sourceRate);
        transport.start();

        int nonFinite = 0;
        juce::AudioBuffer<float> last;

        // 40 blocks of 512 make 20480 output samples. At 32 kHz that draws about 20480 * 32000 /
        // 44100, or roughly 14860 source samples, still well past the damage.
        for (int b = 0; b < 40; ++b)
        {
            last = render (transport, 512);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    nonFinite += std::isfinite (last.getSample (channel, i)) ? 0 : 1;
        }

        EXPECT_EQ (nonFinite, 0);
        // Long after the damage, the signal plays again at its level.
        ASSERT_GT (source.getNextReadPosition(), DamagedSource::damageEnd + 4096);
        // The 1e-3 tolerance allows for resampler ripple around the constant level.
        EXPECT_TRUE (samplesEqual (last, 0, 0, 512, DamagedSource::level, 1.0e-3f));
        EXPECT_TRUE (samplesEqual (last, 1, 0, 512, DamagedSource::level, 1.0e-3f));
    }
}
