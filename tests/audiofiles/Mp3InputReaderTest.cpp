#include "CountingStream.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/InputFileSource.h"
#include "audiofiles/Mp3InputFormat.h"
#include "audiofiles/Mp3InputReader.h"
#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// The fixtures beside this file were written by lame (see make-fixtures.sh there).
namespace
{
juce::File fixture (const char* name)
{
    return juce::File (ZAZIROVIR_MP3_FIXTURES).getChildFile (name);
}

juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock bytes;
    fixture (name).loadFileAsData (bytes);
    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

// The samples of [start, start + count), and whether the read said it succeeded.
struct Read
{
    juce::AudioBuffer<float> samples;
    bool succeeded = false;
};

Read readFloats (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    Read read { juce::AudioBuffer<float> (static_cast<int> (reader.numChannels), count) };
    read.samples.clear();
    read.succeeded = reader.read (&read.samples, 0, count, start, true, true);
    return read;
}

// The whole file read front to back in blocks that do not line up with the frames.
juce::AudioBuffer<float> readSequentially (juce::AudioFormatReader& reader)
{
    const auto length = static_cast<int> (reader.lengthInSamples);
    juce::AudioBuffer<float> all (static_cast<int> (reader.numChannels), length);

    for (int start = 0; start < length; start += 1000)
    {
        const auto count = juce::jmin (1000, length - start);
        const auto block = readFloats (reader, start, count);

        for (int c = 0; c < all.getNumChannels(); ++c)
            all.copyFrom (c, start, block.samples, c, 0, count);
    }

    return all;
}

// Reads at random positions (backwards, forwards, across frames, into and past the end and
// before the start) compared bit for bit with the samples of reading through: how many
// differ, and the first difference.
struct Differences
{
    int reads = 0;
    juce::String first;
};

Differences compareRandomReads (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& throughRead, int numReads)
{
    const auto length = static_cast<juce::int64> (throughRead.getNumSamples());
    juce::Random random (7);
    Differences differences;

    for (int i = 0; i < numReads; ++i)
    {
        const auto start = static_cast<juce::int64> (random.nextInt (static_cast<int> (length) + 1000)) - 500;
        const auto count = 1 + random.nextInt (3000);
        const auto read = readFloats (reader, start, count);
        bool differs = ! read.succeeded || read.samples.getNumChannels() != throughRead.getNumChannels();

        for (int c = 0; c < read.samples.getNumChannels() && ! differs; ++c)
            for (int n = 0; n < count && ! differs; ++n)
            {
                const auto position = start + n;
                const auto expected = position >= 0 && position < length ? throughRead.getSample (c, static_cast<int> (position)) : 0.0f;

                if (read.samples.getSample (c, n) != expected)
                {
                    differs = true;

                    if (differences.first.isEmpty())
                        differences.first << "channel " << c << " at " << position << " of " << count << " samples from "
                                          << start << ": " << read.samples.getSample (c, n) << " read, " << expected
                                          << " when reading through";
                }
            }

        differences.reads += differs ? 1 : 0;
    }

    return differences;
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock block;

    for (const auto& part : parts)
        block.append (part.getData(), part.getSize());

    return block;
}

// The bytes this process has read through system calls so far, as the kernel counts them.
juce::int64 bytesReadByThisProcess()
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

// The largest difference over [start, end) between two reads, with a missing sample as 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    float largest = 0.0f;

    for (int c = 0; c < juce::jmax (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = start; i < end; ++i)
        {
            const auto x = c < a.getNumChannels() && i < a.getNumSamples() ? a.getSample (c, i) : 0.0f;
            const auto y = c < b.getNumChannels() && i < b.getNumSamples() ? b.getSample (c, i) : 0.0f;
            largest = juce::jmax (largest, std::abs (x - y));
        }

    return largest;
}

struct Fixture
{
    const char* name;
    unsigned int channels;
    double sampleRate;
    // 1,152 for MPEG-1 Layer III, 576 for MPEG-2.
    int samplesPerFrame;
};

const Fixture fixtures[] = {
    { "cbr-mono-44100.mp3", 1, 44100.0, 1152 },
    { "vbr-stereo-44100.mp3", 2, 44100.0, 1152 },
    { "cbr-stereo-48000-no-header.mp3", 2, 48000.0, 1152 },
    { "vbr-mono-32000-id3.mp3", 1, 32000.0, 1152 },
    { "cbr-mono-22050.mp3", 1, 22050.0, 576 },
};

// A few hundred frames each, of MPEG-1, MPEG-2 and MPEG-2.5 at their lowest bit rates, which
// the framework's reader decodes far from libmpg123.
const char* const longFixtures[] = { "long-mono-32000.mp3", "long-stereo-48000.mp3", "long-mono-16000.mp3",
                                     "long-stereo-22050.mp3", "long-mono-8000.mp3" };
}

TEST (Mp3InputReader, EncodedFilesReadTheSamplesTheFrameworksReaderGaveAtTheSamePositions)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    for (const auto& file : fixtures)
    {
        SCOPED_TRACE (file.name);
        const auto bytes = loadFixture (file.name);
        ASSERT_GT (bytes.getSize(), 1000u);

        Mp3InputFormat ours;
        juce::MP3AudioFormat juces;
        const auto reader = openWith (ours, bytes);
        const auto reference = openWith (juces, bytes);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reader->numChannels, file.channels);
        EXPECT_EQ (reader->sampleRate, file.sampleRate);
        EXPECT_EQ (reference->numChannels, file.channels);
        EXPECT_EQ (reference->sampleRate, file.sampleRate);

        // Whole frames, the VBR header frame not among them and the delays kept in, as the
        // framework's reader counts them; it counts 1,152 samples for an MPEG-2 frame of 576.
        const auto length = static_cast<int> (reader->lengthInSamples);
        EXPECT_EQ (length % file.samplesPerFrame, 0);
        EXPECT_EQ (reference->lengthInSamples, juce::int64 { length } * 1152 / file.samplesPerFrame);

        const auto ourSamples = readFloats (*reader, 0, length + 2000);
        const auto juceSamples = readFloats (*reference, 0, length + 2000);
        ASSERT_TRUE (ourSamples.succeeded);
        EXPECT_GT (ourSamples.samples.getMagnitude (0, length), 0.1f);

        // Sample for sample at the same positions up to the decoders' rounding; the last frame,
        // which the encoder pads, is decoded a little differently by the two.
        const auto lastFrame = length - file.samplesPerFrame;
        EXPECT_LE (largestDifference (ourSamples.samples, juceSamples.samples, 0, lastFrame), 2.0e-6f);
        EXPECT_LE (largestDifference (ourSamples.samples, juceSamples.samples, lastFrame, length), 1.0e-2f);
        // What the framework's reader gave past our length is silence, as ours is.
        EXPECT_EQ (largestDifference (ourSamples.samples, juceSamples.samples, length, length + 2000), 0.0f);

        // The opening function reads the file as MP3 with the same samples.
        const auto opened = openInputFile (formats, fixture (file.name));
        ASSERT_NE (opened.reader, nullptr) << opened.refusal;
        EXPECT_EQ (opened.reader->getFormatName(), "MP3 file");
        EXPECT_EQ (opened.reader->lengthInSamples, length);
        EXPECT_EQ (largestDifference (readFloats (*opened.reader, 0, length).samples, ourSamples.samples, 0, length), 0.0f);
    }
}

TEST (Mp3InputReader, ReadsAnywhereGiveExactlyTheSamplesOfReadingThrough)
{
    struct Stream
    {
        juce::String what;
        juce::MemoryBlock bytes;
    };

    std::vector<Stream> streams;

    for (const auto& file : fixtures)
        streams.push_back ({ file.name, loadFixture (file.name) });

    for (const auto* name : longFixtures)
        streams.push_back ({ name, loadFixture (name) });

    // A stream without a VBR header repeated back to back: its copies start with a full bit
    // reservoir, and the stream with an empty one after the first.
    juce::MemoryBlock repeated;

    for (int i = 0; i < 4; ++i)
        repeated.append (streams[2].bytes.getData(), streams[2].bytes.getSize());

    streams.push_back ({ "four copies of the 48 kHz stream", repeated });

    for (const auto& stream : streams)
    {
        SCOPED_TRACE (stream.what);
        Mp3InputFormat format;
        const auto sequential = openWith (format, stream.bytes);
        const auto jumping = openWith (format, stream.bytes);
        ASSERT_NE (sequential, nullptr);
        ASSERT_NE (jumping, nullptr);
        const auto differences = compareRandomReads (*jumping, readSequentially (*sequential), 400);
        EXPECT_EQ (differences.reads, 0) << "of 400 reads; the first: " << differences.first;
    }
}

TEST (Mp3InputReader, DamagedStreamsReadWhatTheirFramesHoldAndSilenceAfter)
{
    const auto stereo = loadFixture ("vbr-stereo-44100.mp3");
    const auto mono = loadFixture ("cbr-mono-44100.mp3");
    const auto otherLayout = loadFixture ("cbr-stereo-48000-no-header.mp3");
    const auto lowerRate = loadFixture ("cbr-mono-22050.mp3");
    const auto size = static_cast<int> (stereo.getSize());

    const auto slice = [] (const juce::MemoryBlock& bytes, int start, int end)
    {
        return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + start, static_cast<size_t> (end - start));
    };
    const auto junk = [] (int count)
    {
        juce::MemoryBlock bytes (static_cast<size_t> (count));
        juce::Random random (3);

        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));

        return bytes;
    };
    const auto zeros = [] (int count)
    {
        juce::MemoryBlock bytes (static_cast<size_t> (count), true);
        return bytes;
    };
    auto overwritten = stereo;
    overwritten.copyFrom (junk (1500).getData(), size / 2, 1500);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The file whose decode the damaged one starts with, and up to which sample it must
        // match it (0: nothing is checked against it).
        const juce::MemoryBlock* original;
        int matchesUntil;
        // From here on the reads are silence (-1: not checked).
        int silentFrom;
        // Whether the file ends where the original does: another rate or channel count is
        // none of its audio.
        bool originalsLength = false;
    };

    const Case cases[] = {
        { "cut at 60 %", slice (stereo, 0, size * 6 / 10), &stereo, 6000, -1 },
        { "cut inside the fourth frame's header", slice (stereo, 0, 1462), &stereo, 0, -1 },
        { "1,500 bytes of junk over the middle", overwritten, &stereo, 5000, -1 },
        { "20,000 bytes of junk inserted in the middle",
          joined ({ slice (stereo, 0, size / 2), junk (20000), slice (stereo, size / 2, size) }), &stereo, 5000, -1 },
        { "a whole file, then a megabyte of junk", joined ({ stereo, junk (1 << 20) }), &stereo, 13000, -1 },
        { "a whole file, then 16 MB of zeros", joined ({ stereo, zeros (16 << 20) }), &stereo, 13000, -1 },
        { "a mono 44.1 kHz stream, then a stereo 48 kHz one", joined ({ mono, otherLayout }), &mono, 13800, 14976, true },
        { "a mono 44.1 kHz stream, then a mono 22.05 kHz one", joined ({ mono, lowerRate }), &mono, 13800, 14976, true },
        { "a stereo 44.1 kHz stream, then a mono 44.1 kHz one", joined ({ stereo, mono }), &stereo, 13000, -1, true },
    };

    // The VBR header frame and part of the first audio frame: no audio to read.
    {
        Mp3InputFormat format;
        EXPECT_EQ (openWith (format, slice (stereo, 0, 600)), nullptr);
    }

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        Mp3InputFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> samples;
        bool readsSucceeded = false;

        // Junk is searched only so far: opening and reading end quickly whatever follows.
        const auto finished = testing_support::finishesWithin (20000, [&]
        {
            reader = openWith (format, test.bytes);

            if (reader == nullptr)
                return;

            const auto count = static_cast<int> (reader->lengthInSamples) + 3000;
            auto read = readFloats (*reader, 0, count);
            readsSucceeded = read.succeeded && readFloats (*reader, count / 3, 2000).succeeded;
            samples = std::move (read.samples);
        });
        ASSERT_TRUE (finished);

        const auto original = openWith (format, *test.original);
        ASSERT_NE (original, nullptr);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, original->numChannels);
        EXPECT_EQ (reader->sampleRate, original->sampleRate);
        EXPECT_LE (reader->lengthInSamples, Mp3InputFormat::longestLength (static_cast<juce::int64> (test.bytes.getSize())));

        if (test.originalsLength)
        {
            EXPECT_EQ (reader->lengthInSamples, original->lengthInSamples);
        }
        EXPECT_TRUE (readsSucceeded);

        for (int c = 0; c < samples.getNumChannels(); ++c)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (samples.getSample (c, i)) && std::abs (samples.getSample (c, i)) <= 4.0f)
                    << "channel " << c << " at " << i << ": " << samples.getSample (c, i);

        if (test.matchesUntil > 0)
        {
            const auto expected = readFloats (*original, 0, test.matchesUntil);
            EXPECT_EQ (largestDifference (samples, expected.samples, 0, test.matchesUntil), 0.0f);
        }

        if (test.silentFrom >= 0)
        {
            ASSERT_LE (test.silentFrom, samples.getNumSamples());
            EXPECT_EQ (samples.getMagnitude (test.silentFrom, samples.getNumSamples() - test.silentFrom), 0.0f);
            EXPECT_GT (samples.getMagnitude (0, test.silentFrom), 0.1f);
        }
    }
}

TEST (Mp3InputReader, AStreamBehindZerosOrATagIsReadFromItsFirstFrame)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto plain = loadFixture ("cbr-mono-44100.mp3");
    const auto tagged = loadFixture ("vbr-mono-32000-id3.mp3");
    const auto* tag = static_cast<const juce::uint8*> (tagged.getData());
    ASSERT_EQ (std::memcmp (tag, "ID3", 3), 0);
    const auto tagBytes = static_cast<size_t> (10 + (tag[6] << 21 | tag[7] << 14 | tag[8] << 7 | tag[9]));
    const juce::MemoryBlock tagAlone (tag, tagBytes);
    const juce::MemoryBlock framesAlone (tag + tagBytes, tagged.getSize() - tagBytes);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The stream it must read as; null when it is refused.
        const juce::MemoryBlock* sameAs;
    };

    const Case cases[] = {
        { "100 zeros, then the stream", joined ({ juce::MemoryBlock (100, true), plain }), &plain },
        { "4,096 zeros, then the stream", joined ({ juce::MemoryBlock (4096, true), plain }), &plain },
        { "4,097 zeros, then the stream", joined ({ juce::MemoryBlock (4097, true), plain }), nullptr },
        { "an ID3v2 tag, then a VBR stream", tagged, &framesAlone },
        { "an ID3v2 tag and 2,000 zeros, then a VBR stream", joined ({ tagAlone, juce::MemoryBlock (2000, true), framesAlone }),
          &framesAlone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mp3InputFormat format;
        const auto reader = openWith (format, c.bytes);
        const auto opened = openInputStream (formats, std::make_unique<juce::MemoryInputStream> (c.bytes, false));

        if (c.sameAs == nullptr)
        {
            EXPECT_EQ (reader, nullptr);
            EXPECT_EQ (opened.reader, nullptr);
            EXPECT_EQ (opened.refusal, unreadableInputRefusal);
            continue;
        }

        const auto alone = openWith (format, *c.sameAs);
        ASSERT_NE (alone, nullptr);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (opened.reader, nullptr) << opened.refusal;
        EXPECT_EQ (opened.reader->getFormatName(), "MP3 file");
        EXPECT_EQ (reader->lengthInSamples, alone->lengthInSamples);
        EXPECT_EQ (opened.reader->lengthInSamples, alone->lengthInSamples);

        const auto expected = readSequentially (*alone);
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.1f);
        EXPECT_EQ (compareRandomReads (*reader, expected, 50).reads, 0);
        EXPECT_EQ (compareRandomReads (*opened.reader, expected, 50).reads, 0);
    }
}

// A further reader of the same bytes takes the first one's scan over instead of reading every
// frame again, unless the frames it found are no longer where it found them.
TEST (Mp3InputReader, AFurtherReaderTakesOverTheScanOfTheSameBytesAndReadsTheSame)
{
    const auto bytes = loadFixture ("long-stereo-22050.mp3");
    const auto size = static_cast<juce::int64> (bytes.getSize());
    auto* firstStream = new testing_support::CountingStream (bytes, size);
    Mp3InputReader first (firstStream);
    ASSERT_TRUE (first.isOpen());
    EXPECT_GE (firstStream->bytesRead, size * 9 / 10);
    const auto scan = first.getScan();
    ASSERT_NE (scan, nullptr);
    ASSERT_GE (scan->landings.size(), 3u);

    // A frame header where a landing lies, rewritten to another bit rate: the same length.
    auto rewritten = bytes;
    const auto landing = static_cast<size_t> (scan->landings[2].offset);
    rewritten[landing + 2] = static_cast<char> (rewritten[landing + 2] ^ 0x10);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool takenOver;
    };

    const Case cases[] = {
        { "the same bytes", bytes, true },
        { "a frame header rewritten where a landing lies", rewritten, false },
        { "another stream", loadFixture ("long-mono-16000.mp3"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto streamSize = static_cast<juce::int64> (c.bytes.getSize());
        auto* stream = new testing_support::CountingStream (c.bytes, streamSize);
        Mp3InputReader further (stream, scan);
        ASSERT_TRUE (further.isOpen());

        if (c.takenOver)
        {
            EXPECT_LT (stream->bytesRead, size / 20);
            EXPECT_EQ (further.getScan().get(), scan.get());
        }
        else
        {
            EXPECT_GE (stream->bytesRead, streamSize * 9 / 10);
            EXPECT_NE (further.getScan().get(), scan.get());
        }

        // Whichever scan it reads by, it reads what a reader of these bytes alone reads.
        Mp3InputReader alone (new juce::MemoryInputStream (c.bytes, true));
        ASSERT_TRUE (alone.isOpen());
        EXPECT_EQ (further.lengthInSamples, alone.lengthInSamples);
        EXPECT_EQ (compareRandomReads (further, readSequentially (alone), 200).reads, 0);
    }
}

// Opening a file scans it once: the engine's reader and the overview's take the scan over,
// reading no more than the first bytes that tell the format, and read what the first reader
// reads. A file opened anew is scanned anew.
TEST (Mp3InputReader, FurtherReadersOfAnOpenFileDoNotScanItAgain)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("long.mp3");
    const auto copy = loadFixture ("long-stereo-22050.mp3");
    juce::MemoryBlock bytes;

    for (int i = 0; i < 60; ++i)
        bytes.append (copy.getData(), copy.getSize());

    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto size = static_cast<juce::int64> (bytes.getSize());
    ASSERT_GE (bytesReadByThisProcess(), 0);

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    auto before = bytesReadByThisProcess();
    const auto opened = openInputFile (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.refusal;
    EXPECT_GE (bytesReadByThisProcess() - before, size);

    before = bytesReadByThisProcess();
    const auto engine = opened.openAnotherReader (formats);
    ASSERT_NE (engine, nullptr);
    EXPECT_LT (bytesReadByThisProcess() - before, size / 10);

    before = bytesReadByThisProcess();
    const auto overview = InputFileSource (*opened.source).createReader (formats);
    ASSERT_NE (overview, nullptr);
    EXPECT_LT (bytesReadByThisProcess() - before, size / 10);

    const auto throughRead = readSequentially (*opened.reader);

    for (auto* reader : { engine.get(), overview.get() })
    {
        EXPECT_EQ (reader->lengthInSamples, opened.reader->lengthInSamples);
        EXPECT_EQ (compareRandomReads (*reader, throughRead, 200).reads, 0);
    }

    // Another stream under the same name: its own scan, whatever the open file kept.
    const auto shorter = loadFixture ("long-mono-16000.mp3");
    ASSERT_TRUE (file.replaceWithData (shorter.getData(), shorter.getSize()));
    Mp3InputFormat format;
    const auto alone = openWith (format, shorter);
    ASSERT_NE (alone, nullptr);

    before = bytesReadByThisProcess();
    const auto reopened = openInputFile (formats, file);
    ASSERT_NE (reopened.reader, nullptr) << reopened.refusal;
    EXPECT_GE (bytesReadByThisProcess() - before, static_cast<juce::int64> (shorter.getSize()));
    EXPECT_EQ (reopened.reader->lengthInSamples, alone->lengthInSamples);
    EXPECT_EQ (compareRandomReads (*reopened.reader, readSequentially (*alone), 100).reads, 0);

    // The open file still reads the stream it was opened with.
    const auto again = opened.openAnotherReader (formats);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (compareRandomReads (*again, throughRead, 50).reads, 0);
}

namespace
{
// What libmpg123 gives reading the whole stream through in one go, as the mpg123 program reads
// it (not gapless, stepping over what it cannot decode), in the first frame's channel count.
juce::AudioBuffer<float> decodeThroughWithLibmpg123 (const juce::MemoryBlock& bytes)
{
    mpg123_init();
    auto* handle = mpg123_new (nullptr, nullptr);
    mpg123_param (handle, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2, 0.0);
    mpg123_param (handle, MPG123_RESYNC_LIMIT, 4096, 0.0);
    mpg123_open_feed (handle);
    mpg123_feed (handle, static_cast<const unsigned char*> (bytes.getData()), bytes.getSize());

    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat (handle, &rate, &channels, &encoding);
    mpg123_format_none (handle);
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);

    for (size_t i = 0; i < numRates; ++i)
        mpg123_format (handle, rates[i], channels, MPG123_ENC_FLOAT_32);

    std::vector<float> interleaved;
    std::vector<float> block (4608);

    for (;;)
    {
        size_t done = 0;
        const auto status = mpg123_read (handle, block.data(), block.size() * sizeof (float), &done);
        interleaved.insert (interleaved.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t> (done / sizeof (float)));

        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            break;
    }

    mpg123_delete (handle);
    const auto length = static_cast<int> (interleaved.size() / static_cast<size_t> (juce::jmax (1, channels)));
    juce::AudioBuffer<float> samples (juce::jmax (1, channels), length);

    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            samples.setSample (c, i, interleaved[static_cast<size_t> (i * channels + c)]);

    return samples;
}

// The byte offsets of the frames of a constant bit rate MPEG-1 Layer III stream.
std::vector<size_t> cbrFrameOffsets (const juce::MemoryBlock& bytes)
{
    static const int bitRates[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static const int rates[] = { 44100, 48000, 32000 };
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    std::vector<size_t> offsets;

    for (size_t at = 0; at + 4 <= bytes.getSize() && data[at] == 0xff;)
    {
        offsets.push_back (at);
        at += static_cast<size_t> (144000 * bitRates[data[at + 2] >> 4] / rates[(data[at + 2] >> 2) & 3] + ((data[at + 2] >> 1) & 1));
    }

    return offsets;
}

juce::MemoryBlock slice (const juce::MemoryBlock& bytes, size_t start, size_t end)
{
    return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + start, end - start);
}
}

// Past a frame libmpg123 cannot decode, junk, a false sync or a tag between frames, the audio
// goes on as libmpg123 reads it through, in the length and in reads anywhere; a change of layer
// at the same rate and channel count reads on too.
TEST (Mp3InputReader, DamageBetweenFramesIsSteppedOverAsLibmpg123StepsOverIt)
{
    // 300 frames of 128 kbit/s stereo at 44.1 kHz, the header of frame 60 given bit rate index
    // 15; the same with that header mended.
    const auto damaged = loadFixture ("mp3-bitrate15-frame-60.mp3");
    auto whole = damaged;
    whole[25079] = static_cast<char> (0x92);
    const auto frames = cbrFrameOffsets (whole);
    ASSERT_EQ (frames.size(), 300u);
    ASSERT_EQ (static_cast<juce::uint8> (damaged[frames[60] + 2]) >> 4, 15);

    const auto frame64 = frames[64];
    auto laterHeader = whole;
    laterHeader[frames[150] + 2] = static_cast<char> (0xf2);

    juce::MemoryBlock junk (300);
    juce::Random random (11);

    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = static_cast<char> (random.nextInt (256));

    const juce::uint8 sameLayoutSync[] = { 0xff, 0xfb, 0x90, 0x00 };
    const juce::uint8 layerTwoSync[] = { 0xff, 0xfc, 0xab, 0x34 }; // Layer II, 32 kHz
    juce::MemoryBlock zeroTag ("ID3\x04\x00\x00\x00\x00\x4f\x76", 10); // 10,230 bytes of zeros follow
    zeroTag.setSize (10240, true);

    // Some 60 frames of Layer III, at the rate and channel count of the Layer I frames built here.
    const auto monoLayerThree = loadFixture ("cbr-mono-44100.mp3");
    const auto layerThree = joined ({ monoLayerThree, monoLayerThree, monoLayerThree, monoLayerThree, monoLayerThree,
                                      monoLayerThree, monoLayerThree, monoLayerThree });

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // What the mpg123 program reads of it; 0 when not stated.
        int mpg123Reads;
    };

    const Case cases[] = {
        { "frame 60's header with bit rate index 15", damaged, 344448 },
        { "frame 150's header with bit rate index 15", laterHeader, 0 },
        { "a false sync of the stream's own layout at frame 64",
          joined ({ slice (whole, 0, frame64), juce::MemoryBlock (sameLayoutSync, 4), juce::MemoryBlock (50, true),
                    slice (whole, frame64, whole.getSize()) }),
          0 },
        { "a false Layer II sync at 32 kHz at frame 64",
          joined ({ slice (whole, 0, frame64), juce::MemoryBlock (layerTwoSync, 4), junk, slice (whole, frame64, whole.getSize()) }),
          0 },
        { "300 bytes of junk at frame 64", joined ({ slice (whole, 0, frame64), junk, slice (whole, frame64, whole.getSize()) }), 0 },
        { "a 10 KB ID3v2.4 tag of zeros at frame 64",
          joined ({ slice (whole, 0, frame64), zeroTag, slice (whole, frame64, whole.getSize()) }), 0 },
        { "cut inside frame 150, then the whole stream again", joined ({ slice (whole, 0, frames[150] + 200), whole }), 0 },
        { "MPEG-2 Layer III, then Layer II, at 22.05 kHz mono", loadFixture ("mp3-mpeg2-l3-22k-then-l2-22k.mp3"), 190080 },
        { "Layer III, then Layer I, at 44.1 kHz mono", joined ({ loadFixture ("cbr-mono-44100.mp3"), testing_support::makeMp3 (200) }),
          0 },
        { "Layer I, then Layer III, at 44.1 kHz mono", joined ({ testing_support::makeMp3 (100), layerThree, layerThree, layerThree }),
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = decodeThroughWithLibmpg123 (c.bytes);
        const auto length = expected.getNumSamples();

        if (c.mpg123Reads > 0)
        {
            EXPECT_EQ (length, c.mpg123Reads);
        }

        Mp3InputFormat format;
        const auto sequential = openWith (format, c.bytes);
        const auto jumping = openWith (format, c.bytes);
        ASSERT_NE (sequential, nullptr);
        ASSERT_NE (jumping, nullptr);
        EXPECT_EQ (sequential->numChannels, static_cast<unsigned int> (expected.getNumChannels()));
        EXPECT_EQ (sequential->lengthInSamples, length);

        if (sequential->lengthInSamples != length)
            continue;

        // The samples libmpg123 gives, up to the rounding of a decoder opened afresh at each
        // stretch, and sound to the end.
        const auto throughRead = readSequentially (*sequential);
        EXPECT_LE (largestDifference (throughRead, expected, 0, length), 1.0e-5f);
        EXPECT_GT (throughRead.getMagnitude (length * 9 / 10, length / 10), 0.1f);

        const auto differences = compareRandomReads (*jumping, throughRead, 300);
        EXPECT_EQ (differences.reads, 0) << "of 300 reads; the first: " << differences.first;
    }
}

// A file cut short or overwritten by another program while a reader holds it open, changed
// between two reads of the same reader: what is left of it reads as it did, then silence, from
// any position; a stretch whose bytes are no longer those scanned ends the audio once, and
// reading on past it neither decodes the new bytes nor looks through them again.
TEST (Mp3InputReader, AFileCutShortOrOverwrittenWhileOpenReadsWhatIsLeftThenSilence)
{
    auto stream = loadFixture ("mp3-bitrate15-frame-60.mp3");
    stream[25079] = static_cast<char> (0x92);
    const auto original = joined ({ stream, stream, stream, stream });
    const auto size = original.getSize();
    const auto frames = cbrFrameOffsets (original);
    ASSERT_EQ (frames.size(), 1200u);
    constexpr int samplesPerFrame = 1152;

    // The frames wholly before a byte offset.
    const auto framesBefore = [&] (size_t offset)
    {
        int count = 0;

        while (static_cast<size_t> (count) < frames.size() && frames[static_cast<size_t> (count)] + 418 <= offset)
            ++count;

        return count;
    };

    juce::MemoryBlock junk (size);
    juce::Random random (5);

    for (size_t i = 0; i < size; ++i)
        junk[i] = static_cast<char> (random.nextInt (256));

    juce::MemoryBlock otherStream;

    while (otherStream.getSize() < size)
        otherStream.append (loadFixture ("long-stereo-48000.mp3").getData(), loadFixture ("long-stereo-48000.mp3").getSize());

    const auto overwrite = [] (const juce::File& file, const juce::MemoryBlock& bytes, size_t from)
    {
        const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (descriptor, 0);
        const auto count = bytes.getSize() - from;
        const auto written = ::pwrite (descriptor, static_cast<const char*> (bytes.getData()) + from, count, static_cast<off_t> (from));
        ::close (descriptor);
        ASSERT_EQ (written, static_cast<ssize_t> (count));
    };

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        // The samples left as they were, at least and at most (the first frame's first ones
        // are zeros in any case).
        int fewestLeft, mostLeft;
        // Whether reading it all again, then at random, reads only a little of the file.
        bool readsLittle;
    };

    const auto half = framesBefore (size / 2) * samplesPerFrame;
    const auto middleFrame = static_cast<int> (frames.size() / 2);
    const Case cases[] = {
        { "cut to half", [&] (const juce::File& file) { ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (size / 2)), 0); },
          half - 16 * samplesPerFrame, half, false },
        { "overwritten in place with junk", [&] (const juce::File& file) { overwrite (file, junk, 0); }, 0, samplesPerFrame, true },
        { "overwritten in place with another MP3 stream", [&] (const juce::File& file) { overwrite (file, otherStream, 0); }, 0,
          samplesPerFrame, true },
        { "overwritten with junk from its middle frame on", [&] (const juce::File& file)
          { overwrite (file, joined ({ slice (original, 0, frames[static_cast<size_t> (middleFrame)]), junk }), frames[static_cast<size_t> (middleFrame)]); },
          (middleFrame - 64 - 8) * samplesPerFrame, middleFrame * samplesPerFrame, false },
    };

    Mp3InputFormat format;
    const auto reference = openWith (format, original);
    ASSERT_NE (reference, nullptr);
    const auto expected = readSequentially (*reference);
    const auto length = expected.getNumSamples();
    ASSERT_EQ (length, 1200 * samplesPerFrame);
    ASSERT_GE (bytesReadByThisProcess(), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_support::TemporaryFolder folder;
        const auto file = folder.getFile ("loaded.mp3");
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));
        const auto reader = std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (InputFileStream::open (file).release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, length);
        EXPECT_EQ (largestDifference (readFloats (*reader, 0, 5000).samples, expected, 0, 5000), 0.0f);

        c.change (file);

        const auto before = bytesReadByThisProcess();
        const auto after = readSequentially (*reader);
        const auto differences = compareRandomReads (*reader, after, 200);
        const auto bytesRead = bytesReadByThisProcess() - before;

        // The samples as they were, then silence to the end.
        int same = 0;

        while (same < length && after.getSample (0, same) == expected.getSample (0, same)
               && after.getSample (1, same) == expected.getSample (1, same))
            ++same;

        EXPECT_GE (same, c.fewestLeft);
        EXPECT_LE (same, c.mostLeft);
        EXPECT_EQ (after.getMagnitude (same, length - same), 0.0f) << "from " << same;
        EXPECT_EQ (differences.reads, 0) << "of 200 reads; the first: " << differences.first;

        if (c.readsLittle)
        {
            EXPECT_LT (bytesRead, static_cast<juce::int64> (size / 8));
        }
    }
}
