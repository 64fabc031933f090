#include "audiofiles/InputFileReaders.h"
#include "audiofiles/Mp3InputFormat.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

juce::AudioBuffer<float> readFloats (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (reader.numChannels), count);
    buffer.clear();
    reader.read (&buffer, 0, count, start, true, true);
    return buffer;
}

// The two decoders round differently: equal within a few steps of a float near 1.
bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! (std::abs (a.getSample (c, i) - b.getSample (c, i)) <= 1.0e-6f))
                return false;

    return true;
}

// The crafted streams' Layer I frames hold 384 samples each.
constexpr juce::int64 samplesPerLayerOneFrame = 384;

struct Read
{
    juce::int64 start;
    int count;
};

// Forward, back, across frames (384 samples each) and past the end.
const Read reads[] = { { 0, 3840 }, { 1000, 500 }, { 100, 384 }, { 3000, 2000 }, { 383, 2 }, { 0, 10 } };
}

TEST (Mp3InputFormat, OrdinaryStreamsReadAsTheFrameworksReaderReadsThem)
{
    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const Stream streams[] = { { "no VBR header", testing_support::makeMp3 (10) },
                               { "a Xing header with the true count", testing_support::makeMp3 (10, 10) } };

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        Mp3InputFormat ours;
        juce::MP3AudioFormat juces;
        const auto reader = openWith (ours, stream.bytes);
        const auto reference = openWith (juces, stream.bytes);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reader->getFormatName(), reference->getFormatName());
        // The framework's reader counts 1,152 samples for every frame and reads silence past
        // the real ones; ours counts what the frames hold.
        EXPECT_EQ (reader->lengthInSamples, 10 * samplesPerLayerOneFrame);
        EXPECT_EQ (reference->lengthInSamples, 10 * Mp3InputFormat::samplesPerFrame);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, reference->numChannels);

        for (const auto& read : reads)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            EXPECT_TRUE (same (readFloats (*reader, read.start, read.count), readFloats (*reference, read.start, read.count)));
        }

        // The crafted frames decode to sound, so that the comparison means something.
        EXPECT_GT (readFloats (*reader, 0, 3840).getMagnitude (0, 3840), 0.001f);
    }
}

TEST (Mp3InputFormat, AVbrHeaderClaimingMoreFramesThanTheBytesHoldIsCutToThem)
{
    const auto bytes = testing_support::makeMp3 (10, 999999999);
    Mp3InputFormat ours;
    juce::MP3AudioFormat juces;
    const auto reader = openWith (ours, bytes);
    const auto reference = openWith (juces, bytes);
    ASSERT_NE (reader, nullptr);
    ASSERT_NE (reference, nullptr);

    // The framework's reader believes the header.
    EXPECT_GT (reference->lengthInSamples, juce::int64 { 1000000000000 });

    // 1,777 bytes hold no more than 74 frames of the smallest kind; the frames are counted.
    EXPECT_EQ (static_cast<juce::int64> (bytes.getSize()), 417 + 10 * 136);
    EXPECT_EQ (reader->lengthInSamples, 10 * samplesPerLayerOneFrame);

    for (const auto& read : reads)
    {
        SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
        EXPECT_TRUE (same (readFloats (*reader, read.start, read.count), readFloats (*reference, read.start, read.count)));
    }
}

TEST (Mp3InputFormat, AStreamThatIsNotMp3IsRefusedAndStaysWithItsOwner)
{
    juce::MemoryInputStream stream ("RIFF and then some words that are not audio", 44, false);
    Mp3InputFormat format;
    EXPECT_EQ (format.createReaderFor (&stream, false), nullptr);
    EXPECT_TRUE (stream.setPosition (0));
    EXPECT_EQ (stream.readString(), "RIFF and then some words that are not audio");

    // Registered among the input formats in the framework's place.
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    EXPECT_NE (dynamic_cast<Mp3InputFormat*> (formats.findFormatForFileExtension (".mp3")), nullptr);
}
