/*
 * Checks the FLAC reader from FlacInputFormat against JUCE's own FlacAudioFormat reader over the
 * same encoded bytes held in memory. The first test compares stream properties, then integer
 * samples, across a fixed run of seeking reads. The second test damages streams after their first
 * frame and expects the audio to end there while the stated length stays. The last test checks
 * that the registered input formats send a .flac file to FlacInputReader, keep the framework's
 * basic format list and order, and leave a rejected stream with its owner.
 */
#include "extraction/FlacInputFormat.h"
#include "extraction/FlacInputReader.h"
#include "extraction/InputFileReaders.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Channels = std::vector<std::vector<int>>;

// Gives the format a stream over its own copy of the bytes and leave to delete that stream, so the
// returned reader alone owns it; a null result means the format refused the bytes.
std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

// The integer samples of [start, start + count), as the reader delivers them.
Channels readInts (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    // Every slot starts as 0x5a5a5a5a rather than zero, so a sample the reader never writes shows
    // up as a mismatch instead of passing as silence.
    Channels channels (reader.numChannels, std::vector<int> (static_cast<size_t> (count), 0x5a5a5a5a));
    std::vector<int*> pointers;

    for (auto& channel : channels)
        pointers.push_back (channel.data());

    // AudioFormatReader::read zero-fills the parts of a request outside the file, which the reads
    // before 0 and past the end depend on.
    reader.read (pointers.data(), static_cast<int> (pointers.size()), start, count, false);
    return channels;
}

// One request to the reader: `count` samples from `start`, which may be negative or run past the
// end.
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

    // The last case zeroes the header's total length, so the length and the reads must still come
    // out right without it.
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
        // The synthetic kick's fixed length, 0.6 s at 44100 Hz; the reads in readsInTurn are
        // placed against it, for example { 26450, 100 } runs 90 samples past the end.
        EXPECT_EQ (reader->lengthInSamples, 26460);
        EXPECT_EQ (reader->usesFloatingPointData, reference->usesFloatingPointData);

        for (const auto& read : readsInTurn)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto samples = readInts (*reader, read.start, read.count);
            EXPECT_EQ (samples, readInts (*reference, read.start, read.count));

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
    constexpr int length = 12288;
    constexpr int firstFrame = 4096;

    const auto intact = testing_support::encodeFlac (testing_support::makeSteppedRamp (2, length), 44100.0, 16);
    auto cut = intact;
    const auto frames = testing_support::findFlacFrames (cut);
    ASSERT_EQ (frames.size(), 4u);
    // Truncates the copy halfway between the second and third frame offsets, so the stream ends
    // partway through its second frame.
    cut.setSize ((frames[1] + frames[2]) / 2);

    const std::pair<const char*, juce::MemoryBlock> streams[] = {
        { "frames turning mono after the first", testing_support::makeFlacTurningMono (length, 16) },
        { "a stream cut in its second frame", cut },
    };

    // The intact stream's first frame, as JUCE's reader reads it, then silence.
    juce::FlacAudioFormat juces;
    const auto whole = readInts (*openWith (juces, intact), 0, firstFrame);
    // The reference for any position: JUCE's samples for positions 0 to 4095, and 0 elsewhere, so
    // position 5000 or -1 expects silence.
    const auto expected = [&whole] (int channel, juce::int64 position)
    {
        return position < 0 || position >= firstFrame ? 0 : whole[static_cast<size_t> (channel)][static_cast<size_t> (position)];
    };

    // Into the ended part first, then back before it, across the end, and back again.
    const Read reads[] = { { 5000, 2000 }, { 0, length }, { 4000, 200 }, { 100, 50 }, { 10000, 2288 }, { 4095, 1 } };

    for (const auto& [what, bytes] : streams)
    {
        SCOPED_TRACE (what);
        FlacInputFormat format;
        const auto reader = openWith (format, bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        // The header's length stays 12288 even though only the first 4096 samples can be decoded.
        EXPECT_EQ (reader->lengthInSamples, length);

        for (const auto& read : reads)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto channels = readInts (*reader, read.start, read.count);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < read.count; ++i)
                    if (channels[static_cast<size_t> (c)][static_cast<size_t> (i)] != expected (c, read.start + i))
                    {
                        ADD_FAILURE() << "channel " << c << " at " << read.start + i << " reads "
                                      << channels[static_cast<size_t> (c)][static_cast<size_t> (i)] << ", not "
                                      << expected (c, read.start + i);
                        // Leaves both loops after the first wrong sample, so a bad read gives one
                        // failure message instead of thousands.
                        c = 2;
                        break;
                    }
        }
    }
}

TEST (FlacInputReader, InputFilesReadFlacThroughItAndOtherwiseTheFrameworksFormats)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("ramp.flac");
    const auto bytes = testing_support::encodeFlac (testing_support::makeSteppedRamp (2, 5000), 48000.0, 24);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    // openInputFile picks the reader through the formats registered here, and the dynamic_cast
    // below shows FLAC went to FlacInputReader.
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
    // With false, a failed open must leave the stream undeleted; the literal is 43 characters plus
    // its terminator (44 bytes), so readString returns the whole sentence only if the stream can
    // still go back to 0.
    EXPECT_EQ (format.createReaderFor (&notFlac, false), nullptr);
    EXPECT_TRUE (notFlac.setPosition (0));
    EXPECT_EQ (notFlac.readString(), "RIFF and then some words that are not audio");
}
