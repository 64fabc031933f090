/*
 * Checks that SampVoice, driven directly through startNote, renderNextBlock and stopNote, plays
 * its source buffer once from the start and writes only the samples it has. Each output buffer is
 * first filled with a marker value, so any sample still holding the marker was left alone by the
 * voice. The tests also cover how source channels map onto the output channels, how restart and
 * stop behave, what happens with an empty source, and which sound types the voice accepts.
 */
#include "PluginTestSupport.h"

#include "plugin/SampSound.h"
#include "plugin/SampVoice.h"

#include <gtest/gtest.h>

using namespace plugin_testing;

namespace
{
constexpr float untouched = 7.0f;

// Output starts at the marker rather than at zero, so the checks can tell a sample the voice left
// alone from a sample where it wrote silence.
juce::AudioBuffer<float> makeOutput (int numChannels, int numSamples)
{
    return makeConstant (numChannels, numSamples, untouched);
}

// A sound type other than SampSound that accepts every note and channel, so a rejection by
// canPlaySound cannot come from note or channel filtering.
struct OtherSound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
}

TEST (SampVoiceTest, PlaysTheSourceOnceInBlocksAndThenNothing)
{
    const auto source = makeRamp (2, 1000);
    SampVoice voice (source);
    // A voice that has just been made counts as finished before any note has started.
    EXPECT_TRUE (voice.isFinished());

    // Silent until started.
    auto output = makeOutput (2, 256);
    voice.renderNextBlock (output, 0, 256);
    EXPECT_TRUE (samplesEqual (output, 0, 0, 256, untouched));

    voice.startNote (36, 1.0f, nullptr, 8192);

    // Worked from the 1000 source samples in blocks of 256: three full blocks use 768 samples, the
    // fourth gets the remaining 232, and the fifth writes nothing because the source is used up.
    const int expectedWritten[] = { 256, 256, 256, 232, 0 };
    int played = 0;

    for (const auto written : expectedWritten)
    {
        SCOPED_TRACE ("block starting at source sample " + juce::String (played));

        // Render into the middle of a larger buffer: only [16, 16 + written) may change.
        output = makeOutput (2, 300);
        // Rendering 256 samples from offset 16 in a 300-sample buffer leaves 28 marker samples
        // after the block, so a write past numSamples would show up.
        voice.renderNextBlock (output, 16, 256);

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE (samplesEqual (output, channel, 0, 16, untouched));
            if (written > 0)
            {
                // Tolerance 0 means the block must be an exact copy of the source, starting at the
                // running play position.
                EXPECT_TRUE (samplesMatch (output, channel, 16, written, source, channel, played, 0.0f));
            }
            EXPECT_TRUE (samplesEqual (output, channel, 16 + written, 300 - 16 - written, untouched));
        }

        played += written;
    }

    EXPECT_TRUE (voice.isFinished());
}

TEST (SampVoiceTest, MapsSourceChannelsOntoTheOutput)
{
    struct Case
    {
        int sourceChannels, outputChannels;
        std::vector<int> expectedSourceChannel; // for each output channel
    };

    // With a one-channel source, every output channel takes source channel 0; with two source
    // channels, channels beyond the output's count are dropped.
    const Case cases[] = {
        { 2, 1, { 0 } },    // only the first channel of a stereo kick on a mono output
        { 1, 2, { 0, 0 } }, // a mono kick on both sides
        { 2, 2, { 0, 1 } },
        { 1, 3, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceChannels) + " source channels on " + juce::String (c.outputChannels));

        const auto source = makeRamp (c.sourceChannels, 500);
        SampVoice voice (source);
        voice.startNote (60, 1.0f, nullptr, 0);

        auto output = makeOutput (c.outputChannels, 500);
        voice.renderNextBlock (output, 0, 500);

        for (int channel = 0; channel < c.outputChannels; ++channel)
            EXPECT_TRUE (samplesMatch (output, channel, 0, 500, source,
                                       c.expectedSourceChannel[static_cast<size_t> (channel)], 0, 0.0f));
    }
}

TEST (SampVoiceTest, StartRestartsAndStopSilencesAtOnceWithOrWithoutTail)
{
    const auto source = makeRamp (1, 1000);

    for (const bool allowTailOff : { false, true })
    {
        SCOPED_TRACE (allowTailOff ? "tail allowed" : "no tail");

        SampVoice voice (source);
        voice.startNote (60, 1.0f, nullptr, 0);
        auto output = makeOutput (1, 100);
        voice.renderNextBlock (output, 0, 100);

        // A new start plays from the first sample again.
        voice.startNote (61, 0.5f, nullptr, 0);
        output = makeOutput (1, 100);
        voice.renderNextBlock (output, 0, 100);
        EXPECT_TRUE (samplesMatch (output, 0, 0, 100, source, 0, 0, 0.0f));

        voice.stopNote (1.0f, allowTailOff);
        EXPECT_TRUE (voice.isFinished());
        output = makeOutput (1, 100);
        voice.renderNextBlock (output, 0, 100);
        EXPECT_TRUE (samplesEqual (output, 0, 0, 100, untouched));
    }
}

TEST (SampVoiceTest, AnEmptySourceFinishesAtTheFirstBlockWithoutWriting)
{
    // A default buffer has no channels; the second has two channels and no samples.
    for (const auto& source : { juce::AudioBuffer<float>(), juce::AudioBuffer<float> (2, 0) })
    {
        SampVoice voice (source);
        voice.startNote (60, 1.0f, nullptr, 0);
        // Right after startNote the voice counts as busy even with nothing to play; it finishes
        // only once a block has been rendered.
        EXPECT_FALSE (voice.isFinished());

        auto output = makeOutput (2, 64);
        voice.renderNextBlock (output, 0, 64);
        EXPECT_TRUE (voice.isFinished());
        EXPECT_TRUE (samplesEqual (output, 0, 0, 64, untouched));
        EXPECT_TRUE (samplesEqual (output, 1, 0, 64, untouched));
    }
}

TEST (SampVoiceTest, PlaysOnlyItsOwnSound)
{
    juce::AudioBuffer<float> source (1, 10);
    SampVoice voice (source);
    juce::SynthesiserSound::Ptr own (new SampSound()), other (new OtherSound());

    EXPECT_TRUE (voice.canPlaySound (own.get()));
    EXPECT_FALSE (voice.canPlaySound (other.get()));
    // A null sound is rejected as well as a sound of a foreign type.
    EXPECT_FALSE (voice.canPlaySound (nullptr));
}
