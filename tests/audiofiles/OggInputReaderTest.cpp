/*
 * Tests the Ogg reader by opening byte blocks with OggInputFormat and comparing what it reads, bit
 * for bit, against JUCE's own Ogg reader or against the samples ogg_streams::decodeInOrder gives
 * for the same bytes. The helpers in the anonymous namespaces build the streams: synthetic kicks
 * encoded, then chained, multiplexed, with granules rewritten, or with pages damaged, repeated,
 * inserted or flagged. They also turn reference floats into the raw ints that readRaw hands back,
 * and make lists of reads that jump about the stream. expectReads checks each read position by
 * position, expecting silence before the start and past the end. Other tests check refusals and
 * file changes: streams without a length or seeking, bytes that are not Ogg, oversized codebooks,
 * too many pages, and files cut or rewritten while a reader has them open.
 */
#include "CountingStream.h"
#include "RawReads.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/OggInputFormat.h"
#include "audiofiles/OggInputReader.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"
#include "support/OggStreams.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using raw_reads::Channels;
using raw_reads::openWith;
using raw_reads::readRaw;

// The whole of an ordinary file as JUCE's own Ogg reader reads it.
Channels readWithJuce (const juce::MemoryBlock& ogg, juce::int64& length)
{
    // A fresh JUCE format on each call. Failing to open throws rather than asserts, because
    // gtest's ASSERT macros can only be used in functions that return void, and this one returns
    // the samples.
    juce::OggVorbisAudioFormat juces;
    const auto reader = openWith (juces, ogg);

    if (reader == nullptr)
        throw std::runtime_error ("JUCE's reader refused the file");

    // The length is handed back through the out parameter so callers get both the samples and the
    // count. The cast to int holds for these short test streams, which are well under 2^31
    // samples.
    length = reader->lengthInSamples;
    return readRaw (*reader, 0, static_cast<int> (length));
}

// Every field of SyntheticKick set here comes from the arguments, except snare and peak, which are
// fixed at true and 0.5.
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

// A copy of the first block with the second appended. For two complete Ogg streams this gives a
// chained file: the second stream is a link after the first.
juce::MemoryBlock joined (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    auto bytes = first;
    bytes.append (second.getData(), second.getSize());
    return bytes;
}

// A read to make: start may be negative or past the end, and count is in samples per channel.
struct Read
{
    juce::int64 start;
    int count;
};

// Checks every sample of each read, in turn, against what the position should hold: the
// expected samples, then silence from their end on.
void expectReads (juce::AudioFormatReader& reader, const Channels& expected, const std::vector<Read>& reads)
{
    // Channel 0 gives the expected length for every channel. Any position outside [0, held) is
    // expected to read as 0.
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
                // For example, with held 1000 and a read of 100 from -50, positions -50 to -1
                // expect 0 and positions 0 to 49 expect expected[c][0] to expected[c][49].
                const auto wanted = position < 0 || position >= held ? 0 : expected[c][static_cast<size_t> (position)];

                if (channels[c][static_cast<size_t> (i)] != wanted)
                {
                    ADD_FAILURE() << "channel " << c << " at " << position << " reads " << channels[c][static_cast<size_t> (i)]
                                  << ", not " << wanted;
                    // Stops at the first mismatch in a channel, so a read that is off by a few
                    // samples reports once per channel instead of once per sample.
                    break;
                }
            }
        }
    }
}

// Into the middle first, then back, across the end and before the start.
std::vector<Read> readsInTurn (juce::int64 length)
{
    // The first read lands in the middle, so it needs a seek before anything has been decoded.
    // Then come the whole stream plus 100 samples past its end, and reads on either side of 4096.
    // After those: one from 10 before the end across it, one from 50 before the start, and a
    // single sample at 13000 followed by a read from 12999, one sample back. The last read lies
    // wholly past the end. For a length of 26460, the first read starts at 13230.
    return { { length / 2, 3000 }, { 0, static_cast<int> (length) + 100 }, { 100, 5000 }, { 4095, 2 },
             { 4096, 4096 }, { length - 10, 100 }, { -50, 100 }, { 13000, 1 }, { 12999, 8000 }, { 0, 10 },
             { length + 5, 10 } };
}

// A stream that cannot tell its length, or cannot move.
class OddStream : public juce::MemoryInputStream
{
public:
    // Chooses which of the two overrides misbehaves; the other behaves as the base stream does.
    enum class Oddity { unknownLength, noSeeking };

    // The false means the MemoryInputStream keeps no copy of the bytes, so the block must outlive
    // the stream.
    OddStream (const juce::MemoryBlock& bytes, Oddity oddity)
        : juce::MemoryInputStream (bytes, false), oddity (oddity) {}

    juce::int64 getTotalLength() override
    {
        // -1 is how a JUCE InputStream says its length is unknown.
        return oddity == Oddity::unknownLength ? -1 : juce::MemoryInputStream::getTotalLength();
    }

    bool setPosition (juce::int64 position) override
    {
        // With noSeeking every call fails and the position stays where it was. Otherwise the call
        // goes to the base, which can still fail for a position out of range.
        return oddity != Oddity::noSeeking && juce::MemoryInputStream::setPosition (position);
    }

private:
    const Oddity oddity;
};

using Decoded = std::vector<std::vector<float>>;

// The decoded samples as the reader hands them over: float bits in ints.
Channels asRaw (const Decoded& decoded)
{
    // One raw channel per decoded channel. memcpy copies the bits, so comparing these ints is
    // exact and has none of float equality's exceptions. This relies on the int elements of
    // Channels being as wide as a float.
    Channels raw (decoded.size());

    for (size_t c = 0; c < decoded.size(); ++c)
    {
        raw[c].resize (decoded[c].size());
        std::memcpy (raw[c].data(), decoded[c].data(), sizeof (float) * decoded[c].size());
    }

    return raw;
}

juce::MemoryBlock encodeVorbis (int channels, int sampleRate, juce::uint32 seed, double seconds,
                                ogg_streams::Encoding encoding = {})
{
    // Each seed shifts the serial, so streams made with default encodings and different seeds
    // carry different serials and can be multiplexed or chained. The kick's noise level is 0.3
    // here, not makeKick's default of 0.01.
    encoding.serial += static_cast<int> (seed);
    // Small pages, so that even a short stream has a few.
    return ogg_streams::encode (makeKick (channels, sampleRate, seed, seconds, 0.3), sampleRate, encoding);
}

// The whole stream read in blocks, as the preview reads it, then reads that jump back and
// forth, across the end and before the start, then random ones.
std::vector<Read> readsEverywhere (juce::int64 length)
{
    // Consecutive blocks of 1000 from 0 up. The last block can run past the end, where expectReads
    // expects silence.
    std::vector<Read> reads;

    for (juce::int64 start = 0; start < length; start += 1000)
        reads.push_back ({ start, 1000 });

    for (const auto& read : readsInTurn (length))
        reads.push_back (read);

    // A fixed seed gives the same random reads on every run, so a failure can be repeated.
    juce::Random random (17);

    // Twelve random reads of 1 to 9000 samples. Since % binds tighter than + and -, the start is
    // (nextInt64 % (length + 200)) - 100, plus either 0 or (length / 2) % length. nextInt64 can be
    // negative and C++ keeps the dividend's sign, so with a length of 1000 the first part runs
    // from -1299 to 1099, and 500 may be added to it. Starts therefore fall before the start,
    // inside the stream and past its end.
    for (int i = 0; i < 12; ++i)
        reads.push_back ({ random.nextInt64() % (length + 200) - 100 + (random.nextBool() ? 0 : length / 2) % length,
                           1 + random.nextInt (9000) });

    return reads;
}

// Opens the bytes with our format and checks that it reads what libvorbisfile decodes in order.
void expectReadsAsDecodedInOrder (const juce::MemoryBlock& ogg, const Decoded& expected)
{
    // The ASSERTs here return only from this helper: the test that called it goes on to its next
    // case.
    OggInputFormat format;
    const auto reader = openWith (format, ogg);
    ASSERT_NE (reader, nullptr);
    // Checked before expected[0] is used for the length.
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (reader->numChannels, expected.size());
    EXPECT_EQ (reader->lengthInSamples, static_cast<juce::int64> (expected[0].size()));
    // The reference floats are turned to raw bits and compared against every read that
    // readsEverywhere lists.
    expectReads (*reader, asRaw (expected), readsEverywhere (static_cast<juce::int64> (expected[0].size())));
}

juce::MemoryBlock loadFixture (const char* name)
{
    // Throws when the file cannot be loaded, so a missing fixture fails the test instead of being
    // read as empty bytes.
    juce::MemoryBlock bytes;

    if (! juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile (name).loadFileAsData (bytes))
        throw std::runtime_error ("missing fixture");

    return bytes;
}

// Each page of the Vorbis stream past its headers, changed by the function.
juce::MemoryBlock withGranules (juce::MemoryBlock ogg, const std::function<juce::int64 (size_t, size_t, juce::int64)>& granule)
{
    // For each audio page, the function gets the page's index, the number of audio pages and its
    // current granule, and returns the granule to write. The block is taken by value, changed and
    // returned, so the caller's bytes stay as they were.
    const auto pages = ogg_streams::audioPages (ogg);

    for (size_t i = 0; i < pages.size(); ++i)
        ogg_streams::setGranule (ogg, pages[i], granule (i, pages.size(), ogg_streams::granuleOf (ogg, pages[i])));

    return ogg;
}
}

// Runs for mono and stereo at three rates. For each, it checks the stream properties against
// JUCE's reader and then compares every read in readsInTurn.
TEST (OggInputReader, ReadsWhatJucesReaderReadsBitForBitAfterEverySeek)
{
    struct Case
    {
        int channels;
        double sampleRate;
    };

    // Kicks are 0.6 seconds by default, so the lengths are 26460, 26460, 28800 and 13230 samples.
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
        // Also checks the length against the duration encoded: for example, 0.6 × 22050 rounds to
        // 13230.
        EXPECT_EQ (reader->lengthInSamples, juce::roundToInt (0.6 * c.sampleRate));
        EXPECT_EQ (reader->bitsPerSample, reference->bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, reference->usesFloatingPointData);

        const auto length = reader->lengthInSamples;

        for (const auto& read : readsInTurn (length))
        {
            SCOPED_TRACE (juce::String (read.count) + " samples from " + juce::String (read.start));
            // The same read from both readers, each in turn, so both readers go through the same
            // seeks.
            const auto samples = readRaw (*reader, read.start, read.count);
            auto expected = readRaw (*reference, read.start, read.count);

            // Past the end JUCE's reader can hand back what its buffer held before; ours is silent.
            for (auto& channel : expected)
                for (int i = 0; i < read.count; ++i)
                    if (read.start + i >= length)
                        channel[static_cast<size_t> (i)] = 0;

            // Whole channels are compared at once. Because of the step above, positions past the
            // end expect 0 from our reader.
            EXPECT_EQ (samples, expected);

            // Noise runs through the whole file: silence within it went wrong in both alike.
            if (read.start >= 0 && read.start + read.count <= reader->lengthInSamples)
            {
                // Each channel of a read that lies wholly inside the stream must hold at least one
                // non-zero sample.
                for (const auto& channel : samples)
                    EXPECT_TRUE (std::any_of (channel.begin(), channel.end(), [] (int sample) { return sample != 0; }));
            }
        }
    }
}

TEST (OggInputReader, ChainedLinksReadThroughWhileTheyMatchTheFirstAndEndTheAudioAtOneThatDiffers)
{
    // Two stereo links at 44.1 kHz with different seeds and lengths, and two mono links that
    // differ from each other only in sample rate.
    const auto stereo = testing_support::encodeOgg (makeKick (2, 44100.0, 1, 0.3), 44100.0);
    const auto otherStereo = testing_support::encodeOgg (makeKick (2, 44100.0, 2, 0.2), 44100.0);
    const auto mono = testing_support::encodeOgg (makeKick (1, 44100.0, 3, 0.2), 44100.0);
    const auto mono48k = testing_support::encodeOgg (makeKick (1, 48000.0, 4, 0.2), 48000.0);

    // JUCE reads each link as a file alone. These lengths give where each first link ends in the
    // chains below.
    juce::int64 stereoLength = 0, otherLength = 0, monoLength = 0;
    const auto stereoSamples = readWithJuce (stereo, stereoLength);
    const auto otherSamples = readWithJuce (otherStereo, otherLength);
    const auto monoSamples = readWithJuce (mono, monoLength);

    // What the chain of two matching stereo links should read: the first link's samples, then the
    // second's, channel by channel.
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

    // The first chain changes the channel count at its second link and the second chain changes
    // the rate, so the audio of each ends with its first link. The third chain's links match in
    // both, so it reads through them. audible refers to the vectors above, which outlive the loop.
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
        // The rate is always the first link's, 44.1 kHz in each chain.
        EXPECT_EQ (reader->sampleRate, 44100.0);

        const auto length = static_cast<juce::int64> (chain.audible[0].size());
        EXPECT_EQ (reader->lengthInSamples, length);

        // Past the first link's end first, then across it from before, then on from there as
        // the preview reads, and back to the start.
        const auto firstEnd = chain.channels == 2 ? stereoLength : monoLength;
        // The first read lies past the first link's end, so the reader must find where that is
        // before decoding anything. In the two chains that end there, all of it is silence.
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
    // 0.6 × 44100. The intact file's samples serve as the expected data below.
    ASSERT_EQ (realLength, 26460);

    const auto mono = testing_support::encodeOgg (makeKick (1, 44100.0, 6, 0.2), 44100.0);
    // Offsets of every page, headers included. At least five pages are needed so that the second
    // to last page is an audio page before the last one.
    const auto pages = ogg_streams::pageOffsets (intact);
    ASSERT_GE (pages.size(), 5u);
    auto huge = intact;
    // Claims 2^40 samples, about 1.1 × 10^12, at the page before the last, far beyond anything the
    // packets can hold.
    ogg_streams::setGranule (huge, pages[pages.size() - 2], juce::int64 { 1 } << 40);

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
        // The reader's length lies between the real length and 4096 samples past it: at most half
        // of the largest Vorbis block of 8192 samples.
        EXPECT_LT (reader->lengthInSamples, realLength + 4096);

        // The real data as JUCE reads the intact file; silence after the packets' samples.
        expectReads (*reader, samples, { { realLength / 2, 3000 }, { 0, static_cast<int> (realLength) } });

        // Across the end, from the middle of the last packet; the decoder then stands at the
        // end of the link, before the next one.
        const auto length = reader->lengthInSamples;
        // From 100 samples before the real end, across the extra samples the last packet gives and
        // 5000 beyond the reported length.
        const Read across { realLength - 100, static_cast<int> (length - realLength) + 5000 };

        // Read twice. On the second pass the decoder starts from where the first pass left it, at
        // the end of the link, and must read the same.
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::AudioBuffer<float> buffer (2, across.count);
            ASSERT_TRUE (reader->read (&buffer, 0, across.count, across.start, true, true));

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < across.count; ++i)
                {
                    const auto sample = buffer.getSample (c, i);
                    // Every sample must be finite and within ±1. Inside a TEST, ASSERT_TRUE stops
                    // the whole test at the first failure.
                    ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 1.0f);
                    // Nothing but silence from the reported length on, even when a mono link
                    // follows in the second stream.
                    ASSERT_TRUE (across.start + i < length || sample == 0.0f) << "at " << across.start + i;
                }
            }
        }
    }
}

TEST (OggInputReader, StreamsThatAreNotSeekableOggOrHoldNoAudioAreLeftWithTheirOwner)
{
    // 0.1 s of mono: a stream short enough to build the cut variants below.
    const auto ogg = testing_support::encodeOgg (makeKick (1, 44100.0, 8, 0.1), 44100.0);
    const auto pages = ogg_streams::pageOffsets (ogg);

    // JUCE's writer puts the three header packets on pages of their own before any audio.
    juce::MemoryBlock headersOnly (ogg.getData(), pages[2]);
    juce::MemoryBlock notOgg ("RIFF and then some words that are not audio", 44);

    OddStream noLength (ogg, OddStream::Oddity::unknownLength);
    OddStream fixed (ogg, OddStream::Oddity::noSeeking);
    juce::MemoryInputStream headers (headersOnly, false);
    juce::MemoryInputStream words (notOgg, false);

    // Four kinds of stream that should be refused: one whose length is unknown, one that cannot
    // seek, one with headers but no audio pages, and one that is not Ogg at all.
    for (auto* stream : std::initializer_list<juce::InputStream*> { &noLength, &fixed, &headers, &words })
    {
        OggInputFormat format;
        // Opening is run under a time limit, so a reader that never returns fails the test instead
        // of hanging it.
        const bool finished = testing_support::finishesWithin (10000, [&format, stream]
        {
            // False: the stream stays with its owner when opening fails. These streams live on the
            // stack, so they must not be deleted.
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
    // A stereo link followed by a mono one, both at 48 kHz.
    const auto bytes = joined (stereo, testing_support::encodeOgg (makeKick (1, 48000.0, 10, 0.2), 48000.0));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    // Goes through the program's own format registration and file opening rather than
    // OggInputFormat directly.
    registerInputFormats (formats);
    const auto opened = openInputFile (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.refusal;
    // The reader that is returned must be this one, not JUCE's Ogg reader.
    EXPECT_NE (dynamic_cast<OggInputReader*> (opened.reader.get()), nullptr);
    EXPECT_EQ (opened.reader->numChannels, 2u);
    // 0.2 × 48000: only the stereo first link, because the mono link differs in channel count.
    EXPECT_EQ (opened.reader->lengthInSamples, 9600);

    // Writing Ogg is not ours to do.
    OggInputFormat format;
    juce::MemoryOutputStream out;
    // The format refuses to make a writer and returns null.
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
        // Only Ogg files among the crafted ones, and of those only files that are expected to
        // open. The count below ensures that some are tested.
        if (! crafted.fileName.endsWithIgnoreCase (".ogg") || crafted.refusal.isNotEmpty())
            continue;

        SCOPED_TRACE (crafted.description);
        ++readable;
        OggInputFormat format;
        const auto reader = openWith (format, crafted.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 0);
        // A claimed length is bounded by the file's bytes: for example, a 1000-byte file may claim
        // at most 2,048,000 samples.
        EXPECT_LE (reader->lengthInSamples,
                   static_cast<juce::int64> (crafted.bytes.getSize()) * mostSamplesPerByte);

        const auto length = static_cast<int> (reader->lengthInSamples);
        // One buffer for the whole stream. The bound just checked limits its size.
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
        ASSERT_TRUE (reader->read (&buffer, 0, length, 0, true, true));

        bool sound = false;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "channel " << c << " at " << i;
                // Any non-zero sample in any channel counts as sound.
                sound = sound || buffer.getSample (c, i) != 0.0f;
            }
        }
        EXPECT_TRUE (sound);
    }

    // Without this, a list that held no readable Ogg files would pass without testing anything.
    EXPECT_GT (readable, 0);
}

TEST (OggInputReader, GranulesThatStartLateOrAreDamagedReadWhatTheDecoderDecodesInOrder)
{
    ogg_streams::Encoding late;
    // 864,000,000 samples, which at 48 kHz is five hours: the stream's granules start there
    // instead of at 0.
    late.granuleOrigin = 48000LL * 3600 * 5;
    ogg_streams::Encoding lateAfterSkeleton = late;
    lateAfterSkeleton.skeleton = true;

    const auto intact = encodeVorbis (2, 48000, 21, 1.2);
    // Leaves every granule as it is, so the bytes are rewritten but the values are unchanged.
    const auto keep = [] (size_t, size_t, juce::int64 granule) { return granule; };
    // At least four audio pages, so the first, middle and last pages that the cases change are
    // different pages.
    ASSERT_GE (ogg_streams::audioPages (intact).size(), 4u);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // Each case is compared with what decodeInOrder gives for the same bytes, so the reader must
    // match a decoder reading through, whatever the granules claim. The cases cover: the last page
    // without a granule, no granules at all, a middle page's granule cut to a third, and 2^40
    // added to the first page's granule.
    const Case cases[] = {
        { "granules from 0", intact },
        { "granules from five hours on", encodeVorbis (2, 48000, 21, 1.2, late) },
        { "granules from five hours on, after a Skeleton stream", encodeVorbis (1, 44100, 22, 0.7, lateAfterSkeleton) },
        { "the last page's granule -1",
          withGranules (intact, [] (size_t i, size_t n, juce::int64 g) { return i + 1 == n ? -1 : g; }) },
        { "every granule -1", withGranules (intact, [] (size_t, size_t, juce::int64) { return juce::int64 { -1 }; }) },
        { "granules that go back",
          withGranules (intact, [] (size_t i, size_t n, juce::int64 g) { return i == n / 2 ? g / 3 : g; }) },
        { "the first audio page's granule 2^40 on",
          withGranules (intact, [] (size_t i, size_t, juce::int64 g) { return i == 0 ? g + (juce::int64 { 1 } << 40) : g; }) },
        { "granules rewritten as they were", withGranules (intact, keep) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = ogg_streams::decodeInOrder (c.bytes);
        // More than 20000 samples, so the reads cover several pages.
        ASSERT_GT (expected[0].size(), 20000u);
        expectReadsAsDecodedInOrder (c.bytes, expected);
    }
}

TEST (OggInputReader, PagesDamagedInsideWithTheirChecksumsLeftReadWhatTheDecoderDecodesInOrder)
{
    ogg_streams::Encoding afterSkeleton;
    afterSkeleton.skeleton = true;

    struct Case
    {
        const char* what;
        ogg_streams::Encoding encoding;
        // Bytes changed, by audio page and offset into the page.
        std::vector<std::pair<size_t, size_t>> changed;
    };

    // Offsets count from a page's start. In the Ogg page layout the granule takes bytes 6 to 13,
    // so offsets 7, 8 and 12 change granules, while offsets past the header change the page's
    // body. Each case changes pages both after a Skeleton stream and in a Vorbis stream alone.
    const Case cases[] = {
        { "after a Skeleton stream, two pages", afterSkeleton, { { 1, 4 }, { 1, 90 }, { 1, 200 }, { 3, 20 }, { 3, 300 } } },
        { "after a Skeleton stream, granule and body", afterSkeleton, { { 2, 7 }, { 2, 12 }, { 4, 8 }, { 4, 40 }, { 4, 41 } } },
        { "alone, two pages", {}, { { 1, 4 }, { 1, 90 }, { 1, 200 }, { 3, 20 }, { 3, 300 } } },
        { "alone, the last page", {}, { { 5, 30 }, { 5, 31 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same encoding for each case, with the listed bytes changed. The expected samples
        // come from decoding the damaged bytes, not the intact ones.
        const auto bytes = ogg_streams::withAudioPagesDamaged (encodeVorbis (2, 44100, 23, 1.0, c.encoding), c.changed);

        const auto expected = ogg_streams::decodeInOrder (bytes);
        expectReadsAsDecodedInOrder (bytes, expected);
    }
}

TEST (OggInputReader, VorbisBesideOtherStreamsReadsAsItsStreamAloneWhateverPagesAreRepeatedOrDamaged)
{
    // Two stereo streams of different lengths and a mono one, each with a serial of its own from
    // its seed.
    const auto first = encodeVorbis (2, 44100, 31, 0.8);
    const auto second = encodeVorbis (2, 44100, 32, 0.5);
    const auto mono = encodeVorbis (1, 44100, 33, 0.6);
    ogg_streams::Encoding withSkeleton;
    withSkeleton.skeleton = true;
    // The same audio as first, with a Skeleton stream before it.
    const auto firstAfterSkeleton = encodeVorbis (2, 44100, 31, 0.8, withSkeleton);
    const auto theora = ogg_streams::otherCodecStream (juce::MemoryBlock ("\x80theora\x03\x02\x01", 10), 77, 12, 900);
    // The first stream with bytes changed in its second and fourth audio pages.
    const auto damagedFirst = ogg_streams::withAudioPagesDamaged (first, { { 1, 100 }, { 3, 200 } });
    // Takes a vector so that brace lists of blocks can be passed directly.
    const auto mux = [] (std::vector<juce::MemoryBlock> streams) { return ogg_streams::multiplexed (streams); };
    // For most cases the reader must read only the first Vorbis stream, exactly as it decodes
    // alone.
    const auto firstDecoded = ogg_streams::decodeInOrder (first);
    ASSERT_GT (ogg_streams::audioPages (first).size(), 6u);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The stream alone, as libvorbisfile decodes it.
        Decoded expected;
    };

    // Other streams appear before, beside and after the first Vorbis stream, with pages repeated
    // or damaged copies placed before them. The last case is a chain: each link multiplexes two
    // streams, and the first Vorbis stream of each link is read in turn.
    const Case cases[] = {
        { "two Vorbis streams", mux ({ first, second }), firstDecoded },
        { "behind a video stream", mux ({ theora, first }), firstDecoded },
        { "behind a video stream whose first page is repeated", ogg_streams::withPagesRepeated (mux ({ theora, first }), { 0 }),
          firstDecoded },
        { "a Skeleton and two Vorbis streams", mux ({ firstAfterSkeleton, second }), firstDecoded },
        { "two Vorbis streams, each page repeated", ogg_streams::withPagesRepeated (mux ({ first, second }), [] {
              // Page indices 0 to 39, so each of the first 40 pages is repeated.
              std::vector<size_t> all (40);
              std::iota (all.begin(), all.end(), size_t { 0 });
              return all;
          }()),
          firstDecoded },
        { "two Vorbis streams, damaged copies before every page",
          ogg_streams::withDamagedCopiesBefore (mux ({ first, second }), { 2, 4, 5, 6, 7, 8, 9, 10, 11, 12 }), firstDecoded },
        { "two Vorbis streams, pages damaged and repeated",
          ogg_streams::withPagesRepeated (mux ({ damagedFirst, theora, second }), { 1, 5, 6, 9, 14 }),
          ogg_streams::decodeInOrder (damagedFirst) },
        { "two links of two streams each", joined (mux ({ first, theora }), mux ({ second, mono })),
          ogg_streams::decodeInOrder (joined (first, second)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // More than 20000 expected samples, so a case that decodes almost nothing cannot pass by
        // accident.
        ASSERT_GT (c.expected[0].size(), 20000u);
        expectReadsAsDecodedInOrder (c.bytes, c.expected);
    }
}

TEST (OggInputReader, FilesFoundByFuzzingReadTheirFirstVorbisStreamOnlyAndTheSameFromAnyPosition)
{
    // Two streams multiplexed, with repeated pages and pages whose checksums are wrong: reading
    // them through libvorbisfile alone corrupts its heap.
    const auto folder = juce::File (ZAZIROVIR_AUDIO_FIXTURES);

    // Both fixtures are loaded and must open with more than 1000 samples.
    for (const auto* name : { "ogg-mux-damaged-seek.ogg", "ogg-mux-damaged-read.ogg" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (bytes));
        OggInputFormat format;
        const auto reader = openWith (format, bytes);
        ASSERT_NE (reader, nullptr);
        ASSERT_GT (reader->lengthInSamples, 1000);

        const auto length = reader->lengthInSamples;
        // The whole stream read once from the start. It becomes the reference for every later
        // read.
        const auto through = readRaw (*reader, 0, static_cast<int> (length));

        for (const auto& channel : through)
            for (const auto raw : channel)
            {
                float sample;
                std::memcpy (&sample, &raw, sizeof (float));
                // Samples are turned back from raw bits to floats, and each must be finite and
                // within ±1.
                ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 1.0f) << sample;
            }

        // With no outside decoding to compare against, the reader must read the same at every
        // position as it read through from the start.
        expectReads (*reader, through, readsEverywhere (length));
    }
}

TEST (OggInputReader, AFileCutShortOrRewrittenWhileOpenReadsWhatWasCheckedThenSilence)
{
    const auto original = encodeVorbis (2, 44100, 41, 1.0);
    // The reference samples of the file as written, before any change is made.
    const auto expected = asRaw (ogg_streams::decodeInOrder (original));
    const auto pages = ogg_streams::pageOffsets (original);
    // The changes below start at this page, half way through the list of pages.
    const auto middlePage = pages[pages.size() / 2];

    // The same stream encoded otherwise: pages of the same serial and numbers, other packets.
    ogg_streams::Encoding richer;
    // A higher quality gives other packets for the same audio, with the same serial and page
    // numbers.
    richer.quality = 0.9f;
    const auto other = encodeVorbis (2, 44100, 41, 1.0, richer);
    const auto otherPages = ogg_streams::pageOffsets (other);
    const auto otherPage = otherPages[otherPages.size() / 2];
    // A rewrite with the other encoding's pages must look like the same stream, so its serial must
    // match at the page where the rewrite starts.
    ASSERT_EQ (ogg_streams::serialOf (other, otherPage), ogg_streams::serialOf (original, middlePage));

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        // Whether the change leaves audio before it.
        bool leavesAudio;
    };

    // Three changes: the file cut to half its bytes, the file cut to nothing, and the second half
    // overwritten with the other encoding's pages.
    const Case cases[] = {
        { "cut to half", [&] (const juce::File& file)
          { ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (original.getSize() / 2)), 0); },
          true },
        { "cut to nothing", [] (const juce::File& file) { ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 0), 0); },
          false },
        { "rewritten in place from its middle page on with the other encoding's pages", [&] (const juce::File& file)
          {
              const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
              ASSERT_GE (descriptor, 0);
              // No more than the original has left from its middle page, nor more than the other
              // encoding has from its own, so the file does not grow.
              const auto count = juce::jmin (original.getSize() - middlePage, other.getSize() - otherPage);
              const auto written = ::pwrite (descriptor, static_cast<const char*> (other.getData()) + otherPage, count,
                                             static_cast<off_t> (middlePage));
              ::close (descriptor);
              // The descriptor is closed before the check, so a failed ASSERT does not leave it
              // open.
              ASSERT_EQ (written, static_cast<ssize_t> (count));
          },
          true },
    };

    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_support::TemporaryFolder folder;
        const auto file = folder.getFolder().getChildFile ("kick.ogg");
        // A fresh file for each case, written with the original bytes, which the reader opens
        // before the change.
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));
        const auto opened = openInputFile (formats, file);
        ASSERT_NE (opened.reader, nullptr);
        auto& reader = *opened.reader;
        const auto length = static_cast<int> (reader.lengthInSamples);
        // Before the change the reader's length matches the reference decoding.
        ASSERT_EQ (static_cast<size_t> (length), expected[0].size());

        // The file changes under the open reader, after its length has already been found.
        c.change (file);

        // Read in order from the start: the samples as they were, then silence to the end.
        const auto read = readRaw (reader, 0, length);
        int same = 0;
        // The number of leading positions where both channels match the original. Every position
        // after them must be silent.
        while (same < length && read[0][static_cast<size_t> (same)] == expected[0][static_cast<size_t> (same)]
               && read[1][static_cast<size_t> (same)] == expected[1][static_cast<size_t> (same)])
            ++same;

        for (int c = 0; c < 2; ++c)
            for (int i = same; i < length; ++i)
                ASSERT_EQ (read[static_cast<size_t> (c)][static_cast<size_t> (i)], 0) << "channel " << c << " at " << i;

        // Cutting to nothing leaves no audio before the change. Cutting to half, or rewriting from
        // the middle, leaves some.
        EXPECT_EQ (same > 0, c.leavesAudio);
        // Some of the original must be lost, or the change would not have been seen.
        EXPECT_LT (same, length);

        // Reads anywhere afterwards give the same: what is left before the change, then silence.
        for (const auto& r : readsEverywhere (length))
        {
            const auto again = readRaw (reader, r.start, r.count);

            for (size_t ch = 0; ch < 2; ++ch)
                for (int i = 0; i < r.count; ++i)
                {
                    const auto position = r.start + i;
                    // For example, with same at 20000, a read from 19990 expects the original
                    // samples up to 19999 and zero from 20000 on.
                    const auto wanted = position >= 0 && position < same ? expected[ch][static_cast<size_t> (position)] : 0;
                    ASSERT_EQ (again[ch][static_cast<size_t> (i)], wanted) << "channel " << ch << " at " << position;
                }
        }
    }
}

TEST (OggInputReader, CodebooksLargerThanEncodersWriteAreRefusedBeforeTheDecoderBuildsThem)
{
    const auto first = encodeVorbis (1, 44100, 24, 0.3);
    const auto firstDecoded = ogg_streams::decodeInOrder (first);

    // A mono stream of 0.2 s whose setup header holds the given number of codebooks, each with the
    // given number of entries.
    const auto withBooks = [] (int books, juce::uint32 entries, juce::uint32 seed)
    {
        ogg_streams::Encoding encoding;
        encoding.setupHeader = ogg_streams::setupHeaderOfBooks (books, entries);
        return encodeVorbis (1, 44100, seed, 0.2, encoding);
    };

    // A second link whose setup header is damaged: its codebooks end in the middle.
    const auto damaged = ogg_streams::withSetupHeaderDamaged (encodeVorbis (1, 44100, 25, 0.2));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The samples read before the link that is refused; none: the file is refused.
        size_t audible;
    };

    // 2^23 - 1 is 8,388,607 entries, and 65,537 is 2^16 + 1. A file whose first link has such
    // books is refused. When the books are in a second link, only the first link is read.
    const Case cases[] = {
        { "256 books of 2^23 - 1 entries", withBooks (256, (1u << 23) - 1, 26), 0 },
        { "32 books of 2^23 - 1 entries", withBooks (32, (1u << 23) - 1, 27), 0 },
        { "one book of 65,537 entries", withBooks (1, 65537, 28), 0 },
        { "256 books of 2,000 entries, more than all books may hold", withBooks (256, 2000, 29), 0 },
        { "a second link of 256 books of 2^23 - 1 entries", joined (first, withBooks (256, (1u << 23) - 1, 30)),
          firstDecoded[0].size() },
        { "a second link whose setup header is damaged", joined (first, damaged), firstDecoded[0].size() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Opening runs under a time limit, so a decoder that spends long building huge books fails
        // the test.
        const bool finished = testing_support::finishesWithin (20000, [&c, &firstDecoded]
        {
            OggInputFormat format;
            const auto reader = openWith (format, c.bytes);

            // audible 0 means the whole file must be refused.
            if (c.audible == 0)
            {
                EXPECT_EQ (reader, nullptr);
                return;
            }

            ASSERT_NE (reader, nullptr);
            // The length is just the first link's, and reads match the first link decoded alone.
            EXPECT_EQ (reader->lengthInSamples, static_cast<juce::int64> (c.audible));
            expectReads (*reader, asRaw (firstDecoded), readsInTurn (reader->lengthInSamples));
        });
        ASSERT_TRUE (finished);
    }
}

TEST (OggInputReader, AChainOfManyLinksEndsItsAudioAfterTheBoundOnLinks)
{
    juce::MemoryBlock chain, readable;
    juce::int64 linksLength = 0;

    // mostLinks + 6 links of 0.02 s each, each from a different seed. Only the first mostLinks are
    // kept in readable.
    for (int link = 0; link < OggInputReader::mostLinks + 6; ++link)
    {
        const auto bytes = encodeVorbis (1, 44100, static_cast<juce::uint32> (100 + link), 0.02);
        chain.append (bytes.getData(), bytes.getSize());

        if (link < OggInputReader::mostLinks)
        {
            readable.append (bytes.getData(), bytes.getSize());
            OggInputFormat format;
            // Each link is opened alone and its length added, to give the length of the first
            // mostLinks links together.
            linksLength += openWith (format, bytes)->lengthInSamples;
        }
    }

    OggInputFormat format;
    const auto whole = openWith (format, readable);
    const auto cut = openWith (format, chain);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (cut, nullptr);
    // Both the chain that holds exactly mostLinks links and the longer chain end their audio after
    // the first mostLinks links.
    EXPECT_EQ (whole->lengthInSamples, linksLength);
    EXPECT_EQ (cut->lengthInSamples, linksLength);
    // The longer chain must read what the chain of mostLinks links reads, at every position.
    expectReads (*cut, readRaw (*whole, 0, static_cast<int> (linksLength)), readsEverywhere (linksLength));
}

TEST (OggInputReader, FilesWrittenByOggencReadWhatTheDecoderDecodesInOrder)
{
    // Written by fixtures/make-ogg-fixtures.sh.
    const auto folder = juce::File (ZAZIROVIR_FILE_CORPUS).getParentDirectory().getParentDirectory().getParentDirectory()
                            .getChildFile ("tests/audiofiles/fixtures");
    const char* const names[] = { "oggenc-mono-44100-q0.ogg", "oggenc-stereo-48000-q6.ogg", "oggenc-mono-22050-q-1.ogg",
                                  "oggenc-chain-mono-44100.ogg" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (bytes));
        const auto expected = ogg_streams::decodeInOrder (bytes);
        // More than 5000 samples, so the reads in expectReadsAsDecodedInOrder go past the first
        // page.
        ASSERT_GT (expected[0].size(), 5000u);
        expectReadsAsDecodedInOrder (bytes, expected);
    }
}

TEST (OggInputReader, GranulesAndFlagsThatDisagreeWithThePacketsReadAtEveryPositionAsReadThrough)
{
    // Five seconds of stereo in pages of about 1 KB.
    const auto intact = encodeVorbis (2, 44100, 51, 5.0);
    const auto pages = ogg_streams::audioPages (intact);
    ASSERT_GT (pages.size(), 20u);

    // Each page's granule from the middle on changed, still rising.
    const auto middle = ogg_streams::granuleOf (intact, pages[pages.size() / 2 - 1]);
    // Changes each page's granule from index n / 2 up to, but not including, the last
    // lastPagesLeft pages. For example, with 30 pages and lastPagesLeft 2, pages 15 to 27 are
    // changed.
    const auto fromMiddle = [&intact] (size_t lastPagesLeft, std::function<juce::int64 (juce::int64)> change)
    {
        return withGranules (intact, [lastPagesLeft, change] (size_t i, size_t n, juce::int64 g)
                             { return i >= n / 2 && i + lastPagesLeft < n ? change (g) : g; });
    };

    // libogg ends pages filled to a size where a packet ends, unless a page reaches its most
    // segments: pages of loud noise filled to that have packets that go on from one page to the
    // next, the small ones none.
    ogg_streams::Encoding fullPages;
    // Pages allowed a megabyte, so they end at their most segments rather than at a size.
    fullPages.pageBytes = 1 << 20;
    fullPages.quality = 0.5f;
    // Five seconds of uniform noise in ±0.3 on both channels, from a fixed seed.
    juce::AudioBuffer<float> noise (2, 220500);
    juce::Random noiseSource (53);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.3f * (2.0f * noiseSource.nextFloat() - 1.0f));
    const auto full = ogg_streams::encode (noise, 44100, fullPages);
    const auto fullAudioPages = ogg_streams::audioPages (full);
    // Byte 5 of an Ogg page header holds its flags, and bit 1 marks a page that goes on with a
    // packet from the page before.
    const auto continues = [] (const juce::MemoryBlock& ogg, size_t page)
    { return (static_cast<const juce::uint8*> (ogg.getData())[page + 5] & 1) != 0; };
    // Looks for the first audio page, from the second on, that goes on with a packet. The search
    // stops at the last page, and the ASSERT after it makes sure one was found.
    size_t continuing = 1;
    while (continuing + 1 < fullAudioPages.size() && ! continues (full, fullAudioPages[continuing]))
        ++continuing;
    ASSERT_TRUE (continues (full, fullAudioPages[continuing]));
    // The small-page encoding's middle page starts a packet of its own, so the two sequence-jump
    // cases differ in this.
    ASSERT_FALSE (continues (intact, pages[pages.size() / 2]));

    auto lastNotEnding = intact;
    // The last page keeps its granule but loses the flag that ends the stream.
    ogg_streams::setEndsStream (lastNotEnding, pages.back(), false);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Where the seek by granules went wrong, each read first by a reader of its own.
        std::vector<juce::int64> positions;
    };

    // Each case lists positions where seeking by granules once read the wrong samples. Four random
    // positions are added to these below.
    const Case cases[] = {
        { "a first link whose last page trims its end but does not end the stream (made by hand)",
          loadFixture ("ogg-chain-link1-no-eos.ogg"), { 30000, 22050, 22144, 40000 } },
        { "granules 4,096 too small from the middle on (made by hand)", loadFixture ("ogg-granules-mid-minus-4096.ogg"),
          { 70000, 131072, 110000, 220000 } },
        { "granules that rise 0.9 as fast from the middle on",
          fromMiddle (0, [middle] (juce::int64 g) { return middle + (g - middle) / 10 * 9; }), { 120000, 150000, 205000 } },
        { "granules 2,048 too large from the middle to the last two pages",
          fromMiddle (2, [] (juce::int64 g) { return g + 2048; }), { 120000, 150000, 210000 } },
        { "page numbers that jump by one at a page that goes on with a packet, no page lost",
          ogg_streams::withSequenceJump (full, continuing, 1), { 120000, 150000, 210000 } },
        { "page numbers that jump by one in the middle, at a page that starts a packet, no page lost",
          ogg_streams::withSequenceJump (intact, pages.size() / 2, 1), { 120000, 150000, 210000 } },
        { "the last page trims its end but does not end the stream", lastNotEnding, { 220400, 100000 } },
    };

    // A fixed seed, so the added positions are the same on each run.
    juce::Random random (52);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto decoded = ogg_streams::decodeInOrder (c.bytes);
        ASSERT_GT (decoded[0].size(), 40000u);
        const auto expected = asRaw (decoded);
        const auto length = static_cast<juce::int64> (decoded[0].size());

        auto positions = c.positions;
        for (int i = 0; i < 4; ++i)
            positions.push_back (random.nextInt (static_cast<int> (length)));

        for (const auto position : positions)
        {
            // A reader of its own for each position, so each position is the first read after
            // opening and must be found from nothing decoded.
            OggInputFormat format;
            const auto reader = openWith (format, c.bytes);
            ASSERT_NE (reader, nullptr);
            // The position, then 3000 back from it, then 9000 ahead of it.
            expectReads (*reader, expected, { { position, 4096 }, { position - 3000, 2000 }, { position + 9000, 100 } });
        }

        // Finally, one reader checked through the whole set of reads.
        expectReadsAsDecodedInOrder (c.bytes, decoded);
    }
}

TEST (OggInputReader, WellFormedFilesSeekByTheirGranules)
{
    const auto oggencFolder = juce::File (ZAZIROVIR_AUDIO_FIXTURES);
    // A missing fixture marks the test failed but still returns the bytes, empty, so the next case
    // can run.
    const auto oggenc = [&oggencFolder] (const char* name)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (oggencFolder.getChildFile (name).loadFileAsData (bytes)) << name;
        return bytes;
    };

    const auto stereo = testing_support::encodeOgg (makeKick (2, 44100.0, 61, 0.6), 44100.0);
    const auto otherStereo = testing_support::encodeOgg (makeKick (2, 44100.0, 62, 0.3), 44100.0);
    ogg_streams::Encoding withSkeleton;
    withSkeleton.skeleton = true;
    const auto small = encodeVorbis (2, 44100, 63, 1.5);
    const auto theora = ogg_streams::otherCodecStream (juce::MemoryBlock ("\x80theora\x03\x02\x01", 10), 77, 12, 900);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // Files from oggenc, files from JUCE's writer (including one of a single audio page and a
    // chain of two links), small pages alone, after a Skeleton stream and behind another stream,
    // and a start trimmed by lowering every granule by 100.
    const Case cases[] = {
        { "oggenc, mono at 44.1 kHz", oggenc ("oggenc-mono-44100-q0.ogg") },
        { "oggenc, stereo at 48 kHz", oggenc ("oggenc-stereo-48000-q6.ogg") },
        { "oggenc, two links", oggenc ("oggenc-chain-mono-44100.ogg") },
        { "JUCE's writer, stereo", stereo },
        { "JUCE's writer, one audio page", testing_support::encodeOgg (makeKick (1, 44100.0, 64, 0.05), 44100.0) },
        { "JUCE's writer, two links", joined (stereo, otherStereo) },
        { "small pages", small },
        { "small pages after a Skeleton stream", encodeVorbis (1, 48000, 65, 1.0, withSkeleton) },
        { "behind a video stream", ogg_streams::multiplexed ({ theora, small }) },
        // libvorbis trims a link's start to its first granule, as libvorbisfile's seek counts.
        { "100 samples trimmed from the start",
          withGranules (small, [] (size_t, size_t, juce::int64 g) { return g - 100; }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OggInputFormat format;
        const auto reader = openWith (format, c.bytes);
        ASSERT_NE (reader, nullptr);
        const auto* ogg = dynamic_cast<OggInputReader*> (reader.get());
        ASSERT_NE (ogg, nullptr);
        // Each of these files must be read by its granules, and still match a decoder reading
        // through.
        EXPECT_TRUE (ogg->seeksByGranules());

        expectReadsAsDecodedInOrder (c.bytes, ogg_streams::decodeInOrder (c.bytes));
    }
}

TEST (OggInputReader, TrimmedStartsAndEndsReadAtEveryPositionAsReadThrough)
{
    // The first audio page's last packet gives 1,024 samples, the last page's 128, of which the
    // encoder trimmed 26: the decoder trims no more than these, and only at a page that ends the stream.
    const auto small = encodeVorbis (2, 44100, 63, 1.5);
    const auto pages = ogg_streams::audioPages (small);
    // 1.5 × 44100 = 66150: the last page's granule is the stream's length.
    ASSERT_EQ (ogg_streams::granuleOf (small, pages.back()), 66150);

    // Lowers every audio page's granule by the trim, which trims that many samples from the link's
    // start.
    const auto trimmedStart = [&small] (juce::int64 trim)
    { return withGranules (small, [trim] (size_t, size_t, juce::int64 g) { return g - trim; }); };
    // Lowers only the last page's granule by the trim, then sets or clears that page's flag that
    // ends the stream.
    const auto trimmedEnd = [&small] (juce::int64 trim, bool endsStream)
    {
        auto bytes = withGranules (small, [trim] (size_t i, size_t n, juce::int64 g) { return i + 1 == n ? g - trim : g; });
        ogg_streams::setEndsStream (bytes, ogg_streams::audioPages (bytes).back(), endsStream);
        return bytes;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // Start trims go below and past the first page's samples. End trims go within and past the
    // last page's 128 samples, on a page that ends the stream and on one that does not.
    const Case cases[] = {
        { "the start trimmed by 1,000", trimmedStart (1000) },
        { "the start trimmed by 1,100", trimmedStart (1100) },
        { "the start trimmed by 3,000", trimmedStart (3000) },
        { "the end trimmed by 90 more", trimmedEnd (90, true) },
        { "the end trimmed by 140 more", trimmedEnd (140, true) },
        { "the end trimmed by 900 more", trimmedEnd (900, true) },
        { "the end trimmed as encoded, the stream not ended", trimmedEnd (0, false) },
        { "the end trimmed by 500 more, the stream not ended", trimmedEnd (500, false) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectReadsAsDecodedInOrder (c.bytes, ogg_streams::decodeInOrder (c.bytes));
    }
}


namespace
{
// The header pages of a stream of the encoder's (the identification header alone, then the
// other two): a link of its own without audio.
juce::MemoryBlock headersOf (const juce::MemoryBlock& ogg)
{
    // pageOffsets()[2] is where the third page starts, so the block holds exactly the first two
    // pages.
    return juce::MemoryBlock (ogg.getData(), ogg_streams::pageOffsets (ogg)[2]);
}

// A page of the stream's that ends it: the header of its first audio page with no segments,
// or one segment of a packet of no bytes.
juce::MemoryBlock lastPageOf (const juce::MemoryBlock& ogg, bool emptyPacket)
{
    // The first audio page's 27-byte header and its first lacing value, keeping that page's
    // serial, sequence number and granule.
    juce::MemoryBlock page (static_cast<const char*> (ogg.getData()) + ogg_streams::audioPages (ogg)[0], 28);
    // Flag 4 in the Ogg page header marks the page that ends the stream.
    page[5] = 4;
    // Byte 26 is the segment count: one segment for an empty packet, none otherwise.
    page[26] = emptyPacket ? 1 : 0;
    // A lacing value of 0: the single segment ends a packet of no bytes.
    page[27] = 0;
    // Drops the lacing byte when there are no segments.
    page.setSize (emptyPacket ? 28 : 27);
    // Sealed once all of its bytes are final.
    ogg_streams::sealPage (page, 0);
    return page;
}

// Bytes read from the file by reads at positions after opening it.
juce::int64 bytesReadAt (const juce::MemoryBlock& ogg, const std::vector<Read>& reads)
{
    // Counts the bytes read through it. The pointer is kept after it is handed to the reader, so
    // the count can be read afterwards.
    auto* stream = new testing_support::CountingStream (ogg, static_cast<juce::int64> (ogg.getSize()));
    OggInputReader reader (stream);

    if (! reader.isOpen())
        throw std::runtime_error ("the reader did not open the file");

    // Reset after opening, so only the reads below are counted.
    stream->bytesRead = 0;

    for (const auto& read : reads)
        readRaw (reader, read.start, read.count);

    return stream->bytesRead;
}
}

TEST (OggInputReader, ALinkWithoutAudioIsPassedOverAndTheChainReadsAsTheDecoderDecodesIt)
{
    // Under LeakSanitizer, opening these by granules leaked what libvorbisfile built for the
    // links before the one without audio.
    const auto first = encodeVorbis (2, 44100, 71, 0.6);
    const auto middle = encodeVorbis (2, 44100, 72, 0.5);
    const auto last = encodeVorbis (2, 44100, 73, 0.7);
    // Appends the links in order into one chain.
    const auto chainOf = [] (std::initializer_list<juce::MemoryBlock> links)
    {
        juce::MemoryBlock chain;
        for (const auto& link : links)
            chain.append (link.getData(), link.getSize());
        return chain;
    };

    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile ("ogg-chain-middle-link-headers-only.ogg").loadFileAsData (fixture));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The chain without the link, where reads at positions cost what they cost there.
        juce::MemoryBlock withoutIt {};
    };

    // Offset 0 is the start of the one-page block, so this sets that page's granule to -1.
    const auto noGranule = [] (juce::MemoryBlock page)
    {
        ogg_streams::setGranule (page, 0, -1);
        return page;
    };

    const auto firstAndLast = chainOf ({ first, last });
    // The link without audio is placed first, in the middle and last, as headers alone or with an
    // empty page or an empty packet. In the last case the middle link has audio, but none of its
    // pages carries a granule.
    const Case cases[] = {
        { "the middle link of three with headers alone, as found", fixture },
        { "headers alone between two links", chainOf ({ first, headersOf (middle), last }), firstAndLast },
        { "headers and an empty page that ends the stream", chainOf ({ first, headersOf (middle), lastPageOf (middle, false), last }),
          firstAndLast },
        { "headers and a packet of no bytes", chainOf ({ first, headersOf (middle), lastPageOf (middle, true), last }), firstAndLast },
        { "headers and a packet of no bytes on a page without granule",
          chainOf ({ first, headersOf (middle), noGranule (lastPageOf (middle, true)), last }), firstAndLast },
        { "a first link of headers alone", chainOf ({ headersOf (middle), first, last }), firstAndLast },
        { "a last link of headers alone", chainOf ({ first, last, headersOf (middle) }), firstAndLast },
        { "a middle link whose audio pages carry no granule",
          chainOf ({ first, withGranules (middle, [] (size_t, size_t, juce::int64) { return juce::int64 { -1 }; }), last }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = ogg_streams::decodeInOrder (c.bytes);
        ASSERT_GT (expected[0].size(), 20000u);
        expectReadsAsDecodedInOrder (c.bytes, expected);

        // Read by granules as the chain without the link, not decoded from the start.
        if (c.withoutIt.getSize() > 0)
        {
            const auto length = static_cast<juce::int64> (expected[0].size());
            const std::vector<Read> reads { { length - 2000, 100 }, { length / 2, 100 }, { length - 9000, 100 } };
            // If the reader decoded from the start instead of seeking by granules, it would read
            // far more bytes than the chain without the link.
            EXPECT_LE (bytesReadAt (c.bytes, reads), bytesReadAt (c.withoutIt, reads));
        }
    }
}

TEST (OggInputReader, PagesAfterAPageFlaggedAsTheStreamsLastAreReadAsDecodersReadThem)
{
    const auto intact = encodeVorbis (2, 44100, 81, 2.0);
    const auto audio = ogg_streams::audioPages (intact);
    // The length that the stream with no pages flagged decodes to.
    const auto intactLength = ogg_streams::decodeInOrder (intact)[0].size();
    ASSERT_GT (audio.size(), 8u);

    // Sets the flag that ends the stream on each page given.
    const auto flaggedOn = [] (juce::MemoryBlock ogg, std::vector<size_t> pages)
    {
        for (const auto page : pages)
            ogg_streams::setEndsStream (ogg, page, true);
        return ogg;
    };

    const auto middleFlagged = flaggedOn (intact, { audio[audio.size() / 2] });
    const auto theora = ogg_streams::otherCodecStream (juce::MemoryBlock ("\x80theora\x03\x02\x01", 10), 77, 12, 900);
    const auto next = encodeVorbis (2, 44100, 82, 0.5);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The samples as the stream without the flags decodes: the flag changes nothing.
        size_t length;
    };

    // The flag is set on the middle page, on the first audio page, and on every audio page. The
    // middle case is also tried behind another stream and as a first link followed by another.
    const Case cases[] = {
        { "in the middle", middleFlagged, intactLength },
        { "on the third page, the first of audio", flaggedOn (intact, { audio[0] }), intactLength },
        { "on every audio page", flaggedOn (intact, audio), intactLength },
        { "in the middle, behind a video stream", ogg_streams::multiplexed ({ theora, middleFlagged }), intactLength },
        { "in the middle of a first link: the next link follows",
          joined (middleFlagged, next), intactLength + ogg_streams::decodeInOrder (next)[0].size() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = ogg_streams::decodeInOrder (c.bytes);
        // The decoder reads past the flag: the length is unchanged, or longer by the next link's
        // samples.
        ASSERT_EQ (expected[0].size(), c.length);
        expectReadsAsDecodedInOrder (c.bytes, expected);
    }
}

TEST (OggInputReader, EmptyPagesReadAsTheStreamWithoutThemAndCostReadsNothing)
{
    const auto intact = encodeVorbis (2, 44100, 91, 2.0);
    const auto audio = ogg_streams::audioPages (intact);
    const auto second = encodeVorbis (2, 44100, 92, 0.6);
    ASSERT_GT (audio.size(), 8u);

    // Pairs of page index and count: 200 empty pages after each audio page, and -1 for after the
    // headers.
    std::vector<std::pair<int, int>> everywhere;
    for (int page = -1; page < static_cast<int> (audio.size()); ++page)
        everywhere.push_back ({ page, 200 });

    // A page lost after empty pages: the hole stays where it was.
    const auto withRun = ogg_streams::withPagesInserted (intact, { { 3, 100 } });
    // The reference drops the same original page, audio page 6, from the intact stream.
    const auto lost = ogg_streams::withoutPage (withRun, ogg_streams::audioPages (withRun)[6 + 100]);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The same stream without the empty pages.
        juce::MemoryBlock reference;
    };

    // Empty pages inserted in runs of various sizes, with or without granules, and also in a
    // second link. The expected samples always come from the reference, the stream without the
    // empty pages.
    const Case cases[] = {
        { "200 after the headers and after every audio page", ogg_streams::withPagesInserted (intact, everywhere), intact },
        { "5,000 after the first audio page", ogg_streams::withPagesInserted (intact, { { 0, 5000 } }), intact },
        { "2,000 without granules after each of three audio pages",
          ogg_streams::withPagesInserted (intact, { { 1, 2000 }, { 4, 2000 }, { 7, 2000 } },
                                          ogg_streams::Inserted::emptyPagesWithoutGranule),
          intact },
        { "100, then a page lost", lost, ogg_streams::withoutPage (intact, audio[6]) },
        { "in a second link", joined (intact, ogg_streams::withPagesInserted (second, { { -1, 100 }, { 1, 300 } })),
          joined (intact, second) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = ogg_streams::decodeInOrder (c.reference);
        ASSERT_GT (expected[0].size(), 20000u);
        expectReadsAsDecodedInOrder (c.bytes, expected);

        // Reads at positions read the pages the stream without them reads, no more.
        const auto length = static_cast<juce::int64> (expected[0].size());
        const std::vector<Read> reads { { length / 2, 100 }, { length - 3000, 100 }, { 5000, 100 }, { length / 3, 100 } };
        // Empty pages must not add to the bytes read when seeking to these positions.
        EXPECT_LE (bytesReadAt (c.bytes, reads), bytesReadAt (c.reference, reads));

        // Left out, the empty pages leave no gap: the file seeks by its granules where the stream
        // without them does.
        OggInputReader withEmptyPages (new juce::MemoryInputStream (c.bytes, false));
        OggInputReader without (new juce::MemoryInputStream (c.reference, false));
        // Both readers must agree on whether the file can be read by its granules.
        EXPECT_EQ (withEmptyPages.seeksByGranules(), without.seeksByGranules());
    }
}

TEST (OggInputReader, MoreEmptyPagesThanTheViewHoldsStillReadEveryFrameAndMoreRealPagesAreRefused)
{
    const auto intact = encodeVorbis (1, 44100, 95, 1.0);
    const auto expected = ogg_streams::decodeInOrder (intact);
    // 100 more than the bound on pages that OggPageView keeps.
    const auto beyondTheBound = OggPageView::mostPages + 100;

    // About 28 MB of pages that carry nothing, between the first audio page and the rest.
    expectReadsAsDecodedInOrder (
        ogg_streams::withPagesInserted (intact, { { 0, beyondTheBound } }, ogg_streams::Inserted::emptyPagesWithoutGranule), expected);

    // As many pages that each end a packet of no bytes: the decoder would need them all.
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    // The same count of pages, but each ends a packet of no bytes, so none can be passed over.
    const auto manyPackets = ogg_streams::withPagesInserted (intact, { { 0, beyondTheBound } }, ogg_streams::Inserted::emptyPackets);
    // Opened through the program's own stream opening, which gives a refusal message when no
    // reader is made.
    const auto opened = openInputStream (formats, std::make_unique<juce::MemoryInputStream> (manyPackets, false));
    EXPECT_EQ (opened.reader, nullptr);
    // The refusal must name the cause, too many Ogg pages.
    EXPECT_EQ (opened.refusal, "too many Ogg pages");
}
