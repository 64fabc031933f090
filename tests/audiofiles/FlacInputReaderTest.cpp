#include "RawReads.h"

#include "audiofiles/FlacInputFormat.h"
#include "audiofiles/FlacInputReader.h"
#include "audiofiles/InputFileReaders.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using raw_reads::Channels;
using raw_reads::openWith;
using raw_reads::readRaw;

struct Read
{
    juce::int64 start;
    int count;
};

// In this order each read but the first jumps: back, forward, across frame boundaries, past
// both ends.
const Read readsInTurn[] = { { 0, 30000 }, { 20000, 3000 }, { 100, 5000 }, { 4095, 2 }, { 4096, 4096 },
                             { 26450, 100 }, { -50, 100 }, { 13000, 1 }, { 12999, 8000 }, { 0, 10 } };
}

TEST (FlacInputReader, ReadsWhatJucesReaderReadsBitForBitAfterEverySeek)
{
    struct Case
    {
        int channels, bits;
        bool lengthInHeader;
    };

    const Case cases[] = { { 1, 16, true }, { 2, 16, true }, { 1, 24, true }, { 2, 24, true }, { 2, 24, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels of " + juce::String (c.bits) + " bits"
                      + (c.lengthInHeader ? "" : ", no length in the header"));

        testing_support::SyntheticKick kick;
        kick.numChannels = c.channels;
        kick.noiseLevel = 0.01;
        kick.snare = true;
        auto flac = testing_support::encodeFlac (testing_support::makeSyntheticKick (kick), 44100.0, c.bits);
        if (! c.lengthInHeader)
            testing_support::setFlacLength (flac, 0);

        FlacInputFormat ours;
        juce::FlacAudioFormat juces;
        const auto reader = openWith (ours, flac);
        const auto reference = openWith (juces, flac);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (reference, nullptr);

        EXPECT_EQ (reader->getFormatName(), "FLAC file");
        EXPECT_EQ (reader->numChannels, reference->numChannels);
        EXPECT_EQ (reader->bitsPerSample, reference->bitsPerSample);
        EXPECT_EQ (reader->sampleRate, reference->sampleRate);
        EXPECT_EQ (reader->lengthInSamples, reference->lengthInSamples);
        EXPECT_EQ (reader->lengthInSamples, 26460);
        EXPECT_EQ (reader->usesFloatingPointData, reference->usesFloatingPointData);

        for (const auto& read : readsInTurn)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto samples = readRaw (*reader, read.start, read.count);
            EXPECT_EQ (samples, readRaw (*reference, read.start, read.count));

            // Noise runs through the whole file: a read within it that gives silence went wrong
            // in both readers alike.
            if (read.start >= 0 && read.start + read.count <= reader->lengthInSamples)
            {
                for (const auto& channel : samples)
                    EXPECT_TRUE (std::any_of (channel.begin(), channel.end(), [] (int sample) { return sample != 0; }));
            }
        }
    }
}

TEST (FlacInputReader, AFrameThatDoesNotMatchTheHeaderOrIsCutEndsTheAudioThere)
{
    constexpr int length = 20480; // 5 frames

    const auto ramp = testing_support::makeSteppedRamp (2, length);
    const auto intact = testing_support::encodeFlac (ramp, 44100.0, 16);
    auto cut = intact;
    const auto frames = testing_support::findFlacFrames (cut);
    ASSERT_EQ (frames.size(), 6u);
    cut.setSize ((frames[1] + frames[2]) / 2);

    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
        int audible;
    };

    const Stream streams[] = {
        { "frames turning mono from the third", testing_support::makeFlacTurningMono (ramp, 16, 2), 8192 },
        { "a stream cut in its second frame", cut, 4096 },
    };

    // The intact stream as JUCE's reader reads it.
    juce::FlacAudioFormat juces;
    const auto whole = readRaw (*openWith (juces, intact), 0, length);

    // Into the ended part first (a seek into the middle of a frame), then back before it,
    // across the end, and back again.
    const Read reads[] = { { 14000, 2000 }, { 0, length }, { 8000, 400 }, { 100, 50 }, { 16000, 4480 },
                           { 8191, 1 }, { 5000, 100 } };

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        FlacInputFormat format;
        const auto reader = openWith (format, stream.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, length);

        const auto expected = [&whole, &stream] (size_t channel, juce::int64 position)
        {
            return position < 0 || position >= stream.audible ? 0 : whole[channel][static_cast<size_t> (position)];
        };

        for (const auto& read : reads)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto channels = readRaw (*reader, read.start, read.count);

            for (size_t c = 0; c < 2; ++c)
            {
                for (int i = 0; i < read.count; ++i)
                {
                    if (channels[c][static_cast<size_t> (i)] != expected (c, read.start + i))
                    {
                        ADD_FAILURE() << "channel " << c << " at " << read.start + i << " reads "
                                      << channels[c][static_cast<size_t> (i)] << ", not " << expected (c, read.start + i);
                        break;
                    }
                }
            }
        }
    }
}

TEST (FlacInputReader, ASeekTablePointingPastTheEndReadsAsASoundOneAtEveryPosition)
{
    testing_support::SyntheticKick kick;
    kick.numChannels = 2;
    kick.noiseLevel = 0.01;
    const auto flac = testing_support::encodeFlac (testing_support::makeSyntheticKick (kick), 44100.0, 16);
    const auto sound = testing_support::addFlacSeekTable (flac, 0);
    const auto damaged = testing_support::addFlacSeekTable (flac, 1u << 30);

    FlacInputFormat format;
    juce::FlacAudioFormat juces;
    const auto reference = openWith (juces, flac);
    const auto soundReader = openWith (format, sound);
    const auto damagedReader = openWith (format, damaged);
    ASSERT_NE (soundReader, nullptr);
    ASSERT_NE (damagedReader, nullptr);
    EXPECT_EQ (damagedReader->lengthInSamples, 26460);

    // Twice round, so that reads after the first failed seek are checked too.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& read : readsInTurn)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto expected = readRaw (*reference, read.start, read.count);
            EXPECT_EQ (readRaw (*soundReader, read.start, read.count), expected);
            EXPECT_EQ (readRaw (*damagedReader, read.start, read.count), expected);
        }
    }
}

TEST (FlacInputReader, AMissingLengthIsCountedFromTheFramesWithoutDecodingThem)
{
    const auto steps = testing_support::makeBlockSteps (2, 20480);

    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::int64 length;
    };

    const Stream streams[] = {
        { "five frames", testing_support::encodeFlac (steps, 44100.0, 16), 20480 },
        // Counting stops where reading would end the audio.
        { "frames turning mono from the third", testing_support::makeFlacTurningMono (steps, 16, 2), 8192 },
        { "a last frame of 1000 samples", testing_support::encodeFlac (testing_support::makeBlockSteps (2, 13288), 44100.0, 16),
          13288 },
    };

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        auto bytes = stream.bytes;
        testing_support::setFlacLength (bytes, 0);
        FlacInputFormat format;
        const auto reader = openWith (format, bytes);
        const auto withLength = openWith (format, stream.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, stream.length);

        // Opening decodes the first frame alone, to check it.
        auto& flacReader = dynamic_cast<FlacInputReader&> (*reader);
        EXPECT_EQ (flacReader.getNumDecodedFrames(), 1);

        EXPECT_EQ (readRaw (*reader, 0, static_cast<int> (stream.length)),
                   readRaw (*withLength, 0, static_cast<int> (stream.length)));
    }
}

TEST (FlacInputReader, ALengthBeyondWhatTheBytesCanHoldIsCutAndReadsPastTheFramesAreSilent)
{
    constexpr int length = 20480;
    const auto flac = testing_support::encodeFlac (testing_support::makeBlockSteps (2, length), 44100.0, 16);
    juce::FlacAudioFormat juces;
    const auto whole = readRaw (*openWith (juces, flac), 0, length);

    for (const juce::uint64 claimed : { 0xfffffffffull, 10000000ull, 30000ull })
    {
        SCOPED_TRACE (juce::String (static_cast<juce::int64> (claimed)) + " samples claimed");
        auto bytes = flac;
        testing_support::setFlacLength (bytes, claimed);
        FlacInputFormat format;
        const auto reader = openWith (format, bytes);
        ASSERT_NE (reader, nullptr);

        // Five frames of a few bytes each: a few hundred bytes hold no more than some frames
        // of the largest block.
        EXPECT_GE (reader->lengthInSamples, length);
        EXPECT_LE (reader->lengthInSamples, static_cast<juce::int64> (bytes.getSize()) * 4096);
        EXPECT_LE (reader->lengthInSamples, static_cast<juce::int64> (claimed));

        EXPECT_EQ (readRaw (*reader, 0, length), whole);
        const auto after = readRaw (*reader, length - 10, 1000);
        for (const auto& channel : after)
            EXPECT_TRUE (std::all_of (channel.begin() + 10, channel.end(), [] (int sample) { return sample == 0; }));
    }
}

TEST (FlacInputReader, InputFilesReadFlacThroughItAndOtherwiseTheFrameworksFormats)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("ramp.flac");
    const auto bytes = testing_support::encodeFlac (testing_support::makeSteppedRamp (2, 5000), 48000.0, 24);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto opened = openInputFile (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.refusal;
    EXPECT_NE (dynamic_cast<FlacInputReader*> (opened.reader.get()), nullptr);
    EXPECT_EQ (opened.reader->sampleRate, 48000.0);

    // The same formats, in the same order, as the framework's basic ones.
    juce::AudioFormatManager basic;
    basic.registerBasicFormats();
    EXPECT_EQ (formats.getWildcardForAllFormats(), basic.getWildcardForAllFormats());
    ASSERT_EQ (formats.getNumKnownFormats(), basic.getNumKnownFormats());
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        EXPECT_EQ (formats.getKnownFormat (i)->getFormatName(), basic.getKnownFormat (i)->getFormatName());

    // A stream that is not FLAC stays with its owner when asked not to delete it, so that the
    // next format can try it.
    juce::MemoryInputStream notFlac ("RIFF and then some words that are not audio", 44, false);
    FlacInputFormat format;
    EXPECT_EQ (format.createReaderFor (&notFlac, false), nullptr);
    EXPECT_TRUE (notFlac.setPosition (0));
    EXPECT_EQ (notFlac.readString(), "RIFF and then some words that are not audio");
}
