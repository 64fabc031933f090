#include "RawReads.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/OggInputFormat.h"
#include "audiofiles/OggInputReader.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using raw_reads::Channels;
using raw_reads::openWith;
using raw_reads::readRaw;

// The whole of an ordinary file as JUCE's own Ogg reader reads it.
Channels readWithJuce (const juce::MemoryBlock& ogg, juce::int64& length)
{
    juce::OggVorbisAudioFormat juces;
    const auto reader = openWith (juces, ogg);

    if (reader == nullptr)
        throw std::runtime_error ("JUCE's reader refused the file");

    length = reader->lengthInSamples;
    return readRaw (*reader, 0, static_cast<int> (length));
}

juce::AudioBuffer<float> makeKick (int channels, double sampleRate, juce::uint32 seed, double seconds = 0.6,
                                   double noiseLevel = 0.01)
{
    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.numChannels = channels;
    kick.lengthSeconds = seconds;
    kick.noiseLevel = noiseLevel;
    kick.snare = true;
    kick.peak = 0.5;
    kick.seed = seed;
    return testing_support::makeSyntheticKick (kick);
}

juce::MemoryBlock joined (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    auto bytes = first;
    bytes.append (second.getData(), second.getSize());
    return bytes;
}

struct Read
{
    juce::int64 start;
    int count;
};

// Checks every sample of each read, in turn, against what the position should hold: the
// expected samples, then silence from their end on.
void expectReads (juce::AudioFormatReader& reader, const Channels& expected, const std::vector<Read>& reads)
{
    const auto held = static_cast<juce::int64> (expected[0].size());

    for (const auto& read : reads)
    {
        SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
        const auto channels = readRaw (reader, read.start, read.count);

        for (size_t c = 0; c < channels.size(); ++c)
        {
            for (int i = 0; i < read.count; ++i)
            {
                const auto position = read.start + i;
                const auto wanted = position < 0 || position >= held ? 0 : expected[c][static_cast<size_t> (position)];

                if (channels[c][static_cast<size_t> (i)] != wanted)
                {
                    ADD_FAILURE() << "channel " << c << " at " << position << " reads " << channels[c][static_cast<size_t> (i)]
                                  << ", not " << wanted;
                    break;
                }
            }
        }
    }
}

// Into the middle first, then back, across the end and before the start.
std::vector<Read> readsInTurn (juce::int64 length)
{
    return { { length / 2, 3000 }, { 0, static_cast<int> (length) + 100 }, { 100, 5000 }, { 4095, 2 },
             { 4096, 4096 }, { length - 10, 100 }, { -50, 100 }, { 13000, 1 }, { 12999, 8000 }, { 0, 10 },
             { length + 5, 10 } };
}

// A stream that cannot tell its length, or cannot move.
class OddStream : public juce::MemoryInputStream
{
public:
    enum class Oddity { unknownLength, noSeeking };

    OddStream (const juce::MemoryBlock& bytes, Oddity oddity)
        : juce::MemoryInputStream (bytes, false), oddity (oddity) {}

    juce::int64 getTotalLength() override
    {
        return oddity == Oddity::unknownLength ? -1 : juce::MemoryInputStream::getTotalLength();
    }

    bool setPosition (juce::int64 position) override
    {
        return oddity != Oddity::noSeeking && juce::MemoryInputStream::setPosition (position);
    }

private:
    const Oddity oddity;
};
}

TEST (OggInputReader, ReadsWhatJucesReaderReadsBitForBitAfterEverySeek)
{
    struct Case
    {
        int channels;
        double sampleRate;
    };

    const Case cases[] = { { 1, 44100.0 }, { 2, 44100.0 }, { 1, 48000.0 }, { 2, 22050.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.sampleRate));
        const auto ogg = testing_support::encodeOgg (makeKick (c.channels, c.sampleRate, 7), c.sampleRate);

        OggInputFormat ours;
        juce::OggVorbisAudioFormat juces;
        const auto reader = openWith (ours, ogg);
        const auto reference = openWith (juces, ogg);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (reference, nullptr);

        EXPECT_EQ (reader->getFormatName(), reference->getFormatName());
        EXPECT_EQ (reader->numChannels, reference->numChannels);
        EXPECT_EQ (reader->sampleRate, reference->sampleRate);
        EXPECT_EQ (reader->lengthInSamples, reference->lengthInSamples);
        EXPECT_EQ (reader->lengthInSamples, juce::roundToInt (0.6 * c.sampleRate));
        EXPECT_EQ (reader->bitsPerSample, reference->bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, reference->usesFloatingPointData);

        const auto length = reader->lengthInSamples;

        for (const auto& read : readsInTurn (length))
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto samples = readRaw (*reader, read.start, read.count);
            auto expected = readRaw (*reference, read.start, read.count);

            // Past the end JUCE's reader can hand back what its buffer held before; ours is silent.
            for (auto& channel : expected)
                for (int i = 0; i < read.count; ++i)
                    if (read.start + i >= length)
                        channel[static_cast<size_t> (i)] = 0;

            EXPECT_EQ (samples, expected);

            // Noise runs through the whole file: silence within it went wrong in both alike.
            if (read.start >= 0 && read.start + read.count <= reader->lengthInSamples)
            {
                for (const auto& channel : samples)
                    EXPECT_TRUE (std::any_of (channel.begin(), channel.end(), [] (int sample) { return sample != 0; }));
            }
        }
    }
}

TEST (OggInputReader, ChainedLinksReadThroughWhileTheyMatchTheFirstAndEndTheAudioAtOneThatDiffers)
{
    const auto stereo = testing_support::encodeOgg (makeKick (2, 44100.0, 1, 0.3), 44100.0);
    const auto otherStereo = testing_support::encodeOgg (makeKick (2, 44100.0, 2, 0.2), 44100.0);
    const auto mono = testing_support::encodeOgg (makeKick (1, 44100.0, 3, 0.2), 44100.0);
    const auto mono48k = testing_support::encodeOgg (makeKick (1, 48000.0, 4, 0.2), 48000.0);

    juce::int64 stereoLength = 0, otherLength = 0, monoLength = 0;
    const auto stereoSamples = readWithJuce (stereo, stereoLength);
    const auto otherSamples = readWithJuce (otherStereo, otherLength);
    const auto monoSamples = readWithJuce (mono, monoLength);

    auto bothStereo = stereoSamples;
    for (size_t c = 0; c < 2; ++c)
        bothStereo[c].insert (bothStereo[c].end(), otherSamples[c].begin(), otherSamples[c].end());

    struct Chain
    {
        const char* what;
        juce::MemoryBlock bytes;
        unsigned int channels;
        const Channels& audible;
    };

    const Chain chains[] = {
        { "stereo, then mono", joined (stereo, mono), 2, stereoSamples },
        { "mono at 44.1 kHz, then at 48 kHz", joined (mono, mono48k), 1, monoSamples },
        { "two stereo links at 44.1 kHz", joined (stereo, otherStereo), 2, bothStereo },
    };

    for (const auto& chain : chains)
    {
        SCOPED_TRACE (chain.what);
        OggInputFormat format;
        const auto reader = openWith (format, chain.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, chain.channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);

        const auto length = static_cast<juce::int64> (chain.audible[0].size());
        EXPECT_EQ (reader->lengthInSamples, length);

        // Past the first link's end first, then across it from before, then on from there as
        // the preview reads, and back to the start.
        const auto firstEnd = chain.channels == 2 ? stereoLength : monoLength;
        expectReads (*reader, chain.audible,
                     { { firstEnd + 100, 2000 }, { firstEnd - 700, 1000 }, { firstEnd + 300, 4000 },
                       { 0, static_cast<int> (length) + 3000 }, { firstEnd - 3, 6 }, { firstEnd + 3, 5000 },
                       { 10, 100 } });
    }
}

TEST (OggInputReader, ALengthClaimedPastWhatThePacketsHoldGetsWhatTheyHoldAndReadsSilenceBeyond)
{
    // Loud noise takes more than one audio page: a single page's length is counted from its packets.
    const auto intact = testing_support::encodeOgg (makeKick (2, 44100.0, 5, 0.6, 0.3), 44100.0);
    juce::int64 realLength = 0;
    const auto samples = readWithJuce (intact, realLength);
    ASSERT_EQ (realLength, 26460);

    const auto mono = testing_support::encodeOgg (makeKick (1, 44100.0, 6, 0.2), 44100.0);
    const auto pages = testing_support::findOggPages (intact);
    ASSERT_GE (pages.size(), 5u);
    auto huge = intact;
    testing_support::setOggGranule (huge, pages[pages.size() - 2], juce::int64 { 1 } << 40);

    struct Stream
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // The second one's decoder runs on from the first link's data into a mono link that
    // starts long before the claimed length.
    const Stream streams[] = { { "one link", huge }, { "a mono link after it", joined (huge, mono) } };

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        OggInputFormat format;
        const auto reader = openWith (format, stream.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        // What the packets decode to: the last one is no longer cut to the granule, so up to
        // a block of it follows the real length.
        EXPECT_GE (reader->lengthInSamples, realLength);
        EXPECT_LT (reader->lengthInSamples, realLength + 4096);

        // The real data as JUCE reads the intact file; silence after the packets' samples.
        expectReads (*reader, samples, { { realLength / 2, 3000 }, { 0, static_cast<int> (realLength) } });

        // Across the end, from the middle of the last packet; the decoder then stands at the
        // end of the link, before the next one.
        const auto length = reader->lengthInSamples;
        const Read across { realLength - 100, static_cast<int> (length - realLength) + 5000 };

        for (int pass = 0; pass < 2; ++pass)
        {
            juce::AudioBuffer<float> buffer (2, across.count);
            ASSERT_TRUE (reader->read (&buffer, 0, across.count, across.start, true, true));

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < across.count; ++i)
                {
                    const auto sample = buffer.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 1.0f);
                    ASSERT_TRUE (across.start + i < length || sample == 0.0f) << "at " << across.start + i;
                }
            }
        }
    }
}

TEST (OggInputReader, StreamsThatAreNotSeekableOggOrHoldNoAudioAreLeftWithTheirOwner)
{
    const auto ogg = testing_support::encodeOgg (makeKick (1, 44100.0, 8, 0.1), 44100.0);
    const auto pages = testing_support::findOggPages (ogg);

    // JUCE's writer puts the three header packets on pages of their own before any audio.
    juce::MemoryBlock headersOnly (ogg.getData(), pages[2]);
    juce::MemoryBlock notOgg ("RIFF and then some words that are not audio", 44);

    OddStream noLength (ogg, OddStream::Oddity::unknownLength);
    OddStream fixed (ogg, OddStream::Oddity::noSeeking);
    juce::MemoryInputStream headers (headersOnly, false);
    juce::MemoryInputStream words (notOgg, false);

    for (auto* stream : std::initializer_list<juce::InputStream*> { &noLength, &fixed, &headers, &words })
    {
        OggInputFormat format;
        const bool finished = testing_support::finishesWithin (10000, [&format, stream]
        {
            EXPECT_EQ (format.createReaderFor (stream, false), nullptr);
        });
        ASSERT_TRUE (finished);
    }

    // Still there to be tried by the next format.
    EXPECT_TRUE (words.setPosition (0));
    EXPECT_EQ (words.readString(), "RIFF and then some words that are not audio");
}

TEST (OggInputReader, InputFilesReadOggThroughIt)
{
    testing_support::TemporaryFolder folder;
    const auto stereo = testing_support::encodeOgg (makeKick (2, 48000.0, 9, 0.2), 48000.0);
    const auto file = folder.getFile ("chain.ogg");
    const auto bytes = joined (stereo, testing_support::encodeOgg (makeKick (1, 48000.0, 10, 0.2), 48000.0));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto opened = openInputFile (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.refusal;
    EXPECT_NE (dynamic_cast<OggInputReader*> (opened.reader.get()), nullptr);
    EXPECT_EQ (opened.reader->numChannels, 2u);
    EXPECT_EQ (opened.reader->lengthInSamples, 9600);

    // Writing Ogg is not ours to do.
    OggInputFormat format;
    juce::MemoryOutputStream out;
    EXPECT_EQ (format.createWriterFor (&out, 44100.0, 2, 16, {}, 0), nullptr);
}

TEST (OggInputReader, CraftedOggFilesClaimNoMoreThanTheirBytesCanHoldAndReadFiniteSamples)
{
    // Every audio packet takes a lacing byte and at least one byte of its own, and gives at
    // most half of the largest block, 8192 samples.
    constexpr juce::int64 mostSamplesPerByte = 4096 / 2;

    int readable = 0;

    for (const auto& crafted : testing_support::makeCraftedAudioFiles())
    {
        if (! crafted.fileName.endsWithIgnoreCase (".ogg") || crafted.refusal.isNotEmpty())
            continue;

        SCOPED_TRACE (crafted.description);
        ++readable;
        OggInputFormat format;
        const auto reader = openWith (format, crafted.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 0);
        EXPECT_LE (reader->lengthInSamples,
                   static_cast<juce::int64> (crafted.bytes.getSize()) * mostSamplesPerByte);

        const auto length = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
        ASSERT_TRUE (reader->read (&buffer, 0, length, 0, true, true));

        bool sound = false;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " at " << i;
                sound = sound || buffer.getSample (c, i) != 0.0f;
            }
        }
        EXPECT_TRUE (sound);
    }

    EXPECT_GT (readable, 0);
}
