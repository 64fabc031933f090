#include "RawReads.h"

#include "audiofiles/FlacInputFormat.h"
#include "audiofiles/FlacInputReader.h"
#include "audiofiles/InputFileReaders.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

constexpr juce::uint32 blockSize = 4096; // JUCE's writer

const juce::uint8* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const juce::uint8*> (block.getData());
}

juce::uint8 crc8 (const std::vector<juce::uint8>& bytes)
{
    juce::uint8 crc = 0;

    for (auto byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<juce::uint8> ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

juce::uint16 crc16 (const std::vector<juce::uint8>& bytes)
{
    juce::uint16 crc = 0;

    for (auto byte : bytes)
    {
        crc = static_cast<juce::uint16> (crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<juce::uint16> ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }

    return crc;
}

// A frame or sample number as FLAC codes it: UTF-8's scheme, stretched to 36 bits.
void putCodedNumber (std::vector<juce::uint8>& out, juce::uint64 value)
{
    if (value < 0x80)
    {
        out.push_back (static_cast<juce::uint8> (value));
        return;
    }

    int length = 2;
    while (length < 7 && value >= (juce::uint64 { 1 } << (5 * length + 1)))
        ++length;

    out.push_back (static_cast<juce::uint8> ((0xff00 >> length) | (value >> (6 * (length - 1)))));
    for (int i = length - 2; i >= 0; --i)
        out.push_back (static_cast<juce::uint8> (0x80 | ((value >> (6 * i)) & 0x3f)));
}

size_t codedNumberLength (juce::uint8 first)
{
    size_t ones = 0;
    while (ones < 8 && (first & (0x80 >> ones)) != 0)
        ++ones;
    return ones == 0 ? 1 : ones;
}

// The stream with its frames numbered anew: by frame from the given number, or by sample
// (as a stream of variable block sizes is) from the given sample, each frame a block later.
juce::MemoryBlock renumberFrames (const juce::MemoryBlock& flac, bool bySample, juce::uint64 first)
{
    const auto frames = testing_support::findFlacFrames (flac);
    juce::MemoryBlock result (flac.getData(), frames[0]);

    for (size_t i = 0; i + 1 < frames.size(); ++i)
    {
        const auto* frame = bytesOf (flac) + frames[i];
        const auto size = frames[i + 1] - frames[i];
        const auto sizeCode = frame[2] >> 4, rateCode = frame[2] & 0x0f;
        const auto numberEnd = 4 + codedNumberLength (frame[4]);
        const auto headerEnd = numberEnd + (sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0)
                             + (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);

        std::vector<juce::uint8> out { 0xff, static_cast<juce::uint8> (bySample ? 0xf9 : 0xf8), frame[2], frame[3] };
        putCodedNumber (out, bySample ? first + i * blockSize : first + i);
        out.insert (out.end(), frame + numberEnd, frame + headerEnd);
        out.push_back (crc8 (out));
        // The subframes, without the old header's CRC-8 and the old frame's CRC-16.
        out.insert (out.end(), frame + headerEnd + 1, frame + size - 2);
        const auto crc = crc16 (out);
        out.push_back (static_cast<juce::uint8> (crc >> 8));
        out.push_back (static_cast<juce::uint8> (crc & 0xff));
        result.append (out.data(), out.size());
    }

    return result;
}

// The stream without its first frames: the header and the other metadata as they were.
juce::MemoryBlock dropFirstFrames (const juce::MemoryBlock& flac, size_t dropped)
{
    const auto frames = testing_support::findFlacFrames (flac);
    juce::MemoryBlock result (flac.getData(), frames[0]);
    result.append (bytesOf (flac) + frames[dropped], flac.getSize() - frames[dropped]);
    return result;
}

// Noise over a slow ramp, different on each channel, ending in a short frame.
juce::AudioBuffer<float> makeNoisyRamp (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (99);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto ramp = static_cast<float> (i % 30000) / 60000.0f;
        buffer.setSample (0, i, ramp + 0.05f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, -ramp + 0.02f * (random.nextFloat() - 0.5f));
    }

    return buffer;
}

// What a read of [start, start + count) gives when the reader's position 0 is the whole
// stream's sample at the offset and its audio ends after the audible samples.
Channels expectedRead (const Channels& whole, juce::int64 offset, juce::int64 audible, juce::int64 start, int count)
{
    Channels channels (whole.size(), std::vector<int> (static_cast<size_t> (count), 0));

    for (size_t c = 0; c < whole.size(); ++c)
        for (int i = 0; i < count; ++i)
            if (start + i >= 0 && start + i < audible)
                channels[c][static_cast<size_t> (i)] = whole[c][static_cast<size_t> (offset + start + i)];

    return channels;
}

// The reads in turn, then reads at positions from a fixed seed.
std::vector<Read> withRandomReads (int length, int howMany)
{
    std::vector<Read> reads (std::begin (readsInTurn), std::end (readsInTurn));
    juce::Random random (length);

    for (int i = 0; i < howMany; ++i)
        reads.push_back ({ random.nextInt (length), 1 + random.nextInt (6000) });

    return reads;
}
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

// libFLAC steps over one ID3v2 tag only: the format hands it the stream past all of them, and
// the reader counts its byte offsets, those of a seek table too, from there.
TEST (FlacInputReader, AStreamBehindID3v2TagsReadsAsWithoutThemAfterEverySeek)
{
    testing_support::SyntheticKick kick;
    kick.numChannels = 2;
    kick.noiseLevel = 0.01;
    const auto flac = testing_support::encodeFlac (testing_support::makeSyntheticKick (kick), 44100.0, 16);

    for (const auto& [what, untagged] : { std::pair { "as written", flac },
                                          std::pair { "with a seek table", testing_support::addFlacSeekTable (flac, 0) } })
    {
        FlacInputFormat format;
        const auto reference = openWith (format, untagged);
        ASSERT_NE (reference, nullptr);

        for (const int tags : { 1, 2, 4 })
        {
            SCOPED_TRACE (juce::String (what) + ", behind " + juce::String (tags) + " tags");
            auto tagged = untagged;
            for (int i = 0; i < tags; ++i)
                tagged = testing_support::withId3Tag (tagged, static_cast<juce::uint32> (100 + 900 * i));

            const auto reader = openWith (format, tagged);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, 26460);

            for (const auto& read : withRandomReads (26460, 20))
            {
                SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
                EXPECT_EQ (readRaw (*reader, read.start, read.count), readRaw (*reference, read.start, read.count));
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

TEST (FlacInputReader, AStreamWhoseFirstFrameIsNotAtSampleZeroReadsFromThatFrameOn)
{
    // Eleven frames, the last one short.
    constexpr int length = 10 * static_cast<int> (blockSize) + 1000;
    const auto fixed = testing_support::encodeFlac (makeNoisyRamp (length), 44100.0, 16);
    const auto bySample = renumberFrames (fixed, true, 0);
    juce::FlacAudioFormat juces;
    const auto whole = readRaw (*openWith (juces, fixed), 0, length);

    enum class Total
    {
        counted,   // the samples the frames hold
        stale,     // the whole stream's, as before it was cut
        unknown
    };

    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
        int skipped; // samples before the first frame
        Total total;
    };

    const auto withSeekTable = testing_support::addFlacSeekTable (fixed, 0);
    const Stream streams[] = {
        { "numbered by frame, 3 frames cut, total counted", dropFirstFrames (fixed, 3), 3 * blockSize, Total::counted },
        { "numbered by frame, 3 frames cut, total stale", dropFirstFrames (fixed, 3), 3 * blockSize, Total::stale },
        { "numbered by frame, 3 frames cut, no total", dropFirstFrames (fixed, 3), 3 * blockSize, Total::unknown },
        { "numbered by frame, 3 frames cut, seek table left as it was", dropFirstFrames (withSeekTable, 3),
          3 * blockSize, Total::counted },
        { "numbered by sample, 1 frame cut, total counted", dropFirstFrames (bySample, 1), blockSize, Total::counted },
        { "numbered by sample, 4 frames cut, total stale", dropFirstFrames (bySample, 4), 4 * blockSize, Total::stale },
        { "numbered by sample, 4 frames cut, no total", dropFirstFrames (bySample, 4), 4 * blockSize, Total::unknown },
        // Captures of a stream that ran for hours: the whole file, numbered from far on.
        { "captured, numbered by frame from frame 500000", renumberFrames (fixed, false, 500000), 0, Total::counted },
        { "captured, numbered by sample from 2^33 + 17, total counted", renumberFrames (fixed, true, (1ull << 33) + 17), 0,
          Total::counted },
        { "captured, numbered by sample from 2^33 + 17, no total", renumberFrames (fixed, true, (1ull << 33) + 17), 0,
          Total::unknown },
    };

    // Each stream reads as flac -d decodes it: the intact stream's samples from the first frame
    // kept on; a stale total only makes the length longer than the audio.
    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        const auto audible = length - stream.skipped;
        auto bytes = stream.bytes;
        const auto claimed = stream.total == Total::counted ? audible : stream.total == Total::stale ? length : 0;
        testing_support::setFlacLength (bytes, static_cast<juce::uint64> (claimed));

        FlacInputFormat format;
        const auto reader = openWith (format, bytes);
        ASSERT_NE (reader, nullptr);

        // A stale total is a claim like any other: what the frames do not hold reads as silence.
        EXPECT_EQ (reader->lengthInSamples, stream.total == Total::unknown ? audible : claimed);

        for (const auto& read : withRandomReads (length, 30))
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            EXPECT_EQ (readRaw (*reader, read.start, read.count),
                       expectedRead (whole, stream.skipped, audible, read.start, read.count));
        }
    }
}

TEST (FlacInputReader, AfterASeekFailsPastTheCutEveryPositionBeforeItStillReadsItsSamples)
{
    constexpr int length = 40 * static_cast<int> (blockSize);
    const auto intact = testing_support::encodeFlac (makeNoisyRamp (length), 44100.0, 16);
    juce::FlacAudioFormat juces;
    const auto whole = readRaw (*openWith (juces, intact), 0, length);

    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::int64 origin;
    };

    const Stream streams[] = {
        { "numbered by frame from 0", intact, 0 },
        { "numbered by sample from 2^33", renumberFrames (intact, true, 1ull << 33), 1ull << 33 },
    };

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);

        // Cut at 60 % of the bytes, inside a frame: the frames before it are the audio.
        auto cut = stream.bytes;
        cut.setSize (cut.getSize() * 6 / 10);
        const auto frames = testing_support::findFlacFrames (stream.bytes);
        const auto wholeFrames = std::count_if (frames.begin() + 1, frames.end(),
                                                [&cut] (size_t end) { return end <= cut.getSize(); });
        const auto audible = static_cast<juce::int64> (wholeFrames) * blockSize;
        ASSERT_GT (audible, length / 3);
        ASSERT_LT (audible, length);

        FlacInputFormat format;
        const auto reader = openWith (format, cut);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, length);

        // Past the cut first, where the seek fails; then back and forth on both sides of it.
        auto reads = withRandomReads (length, 60);
        reads.insert (reads.begin(), { length - 5000, 3000 });

        for (const auto& read : reads)
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            EXPECT_EQ (readRaw (*reader, read.start, read.count), expectedRead (whole, 0, audible, read.start, read.count));
        }
    }
}
