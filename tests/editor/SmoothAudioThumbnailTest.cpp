/*
 * Tests a smooth audio thumbnail: loading levels from files, readers and saved images, the byte
 * layout it saves, its three drawing modes pixel by pixel, its reuse of cached levels and drawn
 * columns, and its limits on lying lengths and hostile files. The fixture owns a temporary folder,
 * a format manager and a cache that counts finished thumbnails; tests note that count before a
 * load and run the message loop until it rises. Counting streams and readers show whether data
 * came from the file or the cache. Drawing is checked in a black image painted in green, so green
 * coverage can be read pixel by pixel.
 */
#include "editor/SmoothAudioThumbnail.h"

#include "audiofiles/InputFileReaders.h"

#include "support/AudioFixtures.h"
#include "support/CraftedAudioFiles.h"
#include "support/MessageLoop.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Rate of every file and reader made here; times given to the thumbnail are sample counts divided
// by it.
constexpr double rate = 44100.0;

// A cache that tells when a finished thumbnail has been handed to it.
class ObservedCache : public juce::AudioThumbnailCache
{
public:
    // The base cache keeps at most five thumbnails.
    ObservedCache() : juce::AudioThumbnailCache (5) {}

    // Atomic so the waiting test can read it while it is being raised.
    std::atomic<int> stored { 0 };

protected:
    void saveNewlyFinishedThumbnail (const juce::AudioThumbnailBase&, juce::int64) override { ++stored; }
};

// A file source, hashed by path like the input view's, that counts what is read through it.
struct ReadCounter
{
    // Raised only for opens that succeed; a failed open returns before counting.
    std::atomic<int> streamsOpened { 0 };
    std::atomic<juce::int64> bytesRead { 0 };
};

class CountingStream : public juce::InputStream
{
public:
    CountingStream (std::unique_ptr<juce::InputStream> streamToUse, ReadCounter& counterToUse)
        : stream (std::move (streamToUse)), counter (counterToUse)
    {
    }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return stream->isExhausted(); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition (juce::int64 position) override { return stream->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const int n = stream->read (destination, maxBytes);
        // A negative return counts as zero, so the total never falls.
        counter.bytesRead += std::max (n, 0);
        return n;
    }

private:
    std::unique_ptr<juce::InputStream> stream;
    ReadCounter& counter;
};

class CountingInputSource : public juce::InputSource
{
public:
    CountingInputSource (const juce::File& fileToUse, ReadCounter& counterToUse) : file (fileToUse), counter (counterToUse) {}

    juce::InputStream* createInputStream() override
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return nullptr;

        ++counter.streamsOpened;
        return new CountingStream (std::move (stream), counter);
    }

    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    // Hashes as a plain file source of the same file would, so a counting source and any other
    // source of that path meet the same cache entry.
    juce::int64 hashCode() const override { return juce::FileInputSource (file, false).hashCode(); }

private:
    juce::File file;
    ReadCounter& counter;
};

// A reader whose header claims any length and channel count, with data (a constant level of
// 0.5) for only the first samples; reading past them fails. It counts what is read.
class ClaimingReader : public juce::AudioFormatReader
{
public:
    // No stream is given; all data comes from readSamples. The claimed length and channel count go
    // straight into the fields the thumbnail reads, as 32-bit float at the shared rate.
    ClaimingReader (juce::int64 claimedLength, unsigned int channels, juce::int64 realLengthToUse)
        : juce::AudioFormatReader (nullptr, "claiming"), realLength (realLengthToUse)
    {
        lengthInSamples = claimedLength;
        numChannels = channels;
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Counts every sample asked for, including those past the real end.
        samplesRead += numSamples;
        // Samples left before realLength, clamped to 0..numSamples: with realLength 5000, a
        // request of 4096 from 4096 gets 904, and one from 8192 gets 0.
        const auto available = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, realLength - startSampleInFile));

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            // Null destination channels are skipped.
            if (auto* dest = reinterpret_cast<float*> (destChannels[channel]))
            {
                juce::FloatVectorOperations::fill (dest + startOffsetInDestBuffer, 0.5f, available);
                // The part of the request past the data is zeroed.
                juce::FloatVectorOperations::clear (dest + startOffsetInDestBuffer + available, numSamples - available);
            }
        }

        // Fails for any request that runs past the real data.
        return available == numSamples;
    }

    const juce::int64 realLength;
    std::atomic<juce::int64> samplesRead { 0 };
};

// A 16-bit mono WAV whose data chunk claims about 2^31 samples and holds the buffer's.
juce::MemoryBlock makeWavClaimingMoreThanItHolds (const juce::AudioBuffer<float>& buffer)
{
    // A 44-byte RIFF header with a PCM fmt chunk and a data chunk, written little-endian as the
    // stream writes integers.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size field is -1, not the file's size.
    out.writeInt (-1);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    // Format 1 (PCM), one channel, the rate, rate times 2 bytes a second, 2-byte frames, 16 bits.
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (static_cast<int> (rate));
    out.writeInt (static_cast<int> (rate) * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    // The data size is far beyond the 2 bytes per sample that follow.
    out.writeInt (static_cast<int> (0xfffffff0u));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        out.writeShort (static_cast<short> (juce::roundToInt (buffer.getSample (0, i) * 32767.0f)));

    return out.getMemoryBlock();
}

// What the image's header says.
struct ImageHeader
{
    int resolution = 0;
    juce::int64 total = 0, finished = 0;
    int numThumbSamples = 0, numChannels = 0;
};

ImageHeader headerOf (const juce::MemoryBlock& image)
{
    ImageHeader header;

    // Shorter than the 52-byte header, every field stays zero.
    if (image.getSize() < 52)
        return header;

    // Skips the 4-byte tag; offsets below count from there, so the channel count sits at byte 28
    // of the image.
    auto* bytes = static_cast<const char*> (image.getData()) + 4;
    header.resolution = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes));
    header.total = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (bytes + 4));
    header.finished = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (bytes + 12));
    header.numThumbSamples = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 20));
    header.numChannels = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 24));
    return header;
}

// Alternates low and high, given in steps of 1/127, over samples [from, to) of a channel.
void fillLevels (juce::AudioBuffer<float>& buffer, int channel, int from, int to, int low, int high)
{
    for (int i = from; i < to; ++i)
        buffer.setSample (channel, i, static_cast<float> (((i - from) % 2 == 0) ? low : high) / 127.0f);
}

// Paints into a black 8-bit RGB image with green as the caller's colour.
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // RGB without alpha, so a pixel left untouched compares equal to opaque black.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // Opaque green, so a fully covered pixel reads 255 in green and a partly covered one about its
    // coverage times 255.
    g.setColour (juce::Colour (0xff00ff00));
    draw (g);
    return image;
}

int greenAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getGreen();
}

int brightestInColumn (const juce::Image& image, int x, int fromY, int toY)
{
    int brightest = 0;

    // toY is included.
    for (int y = fromY; y <= toY; ++y)
        brightest = std::max (brightest, static_cast<int> (image.getPixelAt (x, y).getBrightness() * 255.0f));

    return brightest;
}

bool isBlack (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y) == juce::Colours::black;
}

std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

juce::MemoryBlock imageOf (const SmoothAudioThumbnail& thumbnail)
{
    juce::MemoryOutputStream out;
    // The saved image: header, then level pairs.
    thumbnail.saveTo (out);
    return out.getMemoryBlock();
}

class SmoothAudioThumbnailTest : public ::testing::Test
{
protected:
    SmoothAudioThumbnailTest() { formatManager.registerBasicFormats(); }

    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& buffer)
    {
        auto file = folder.getFile (name);
        // EXPECT rather than ASSERT, so a failed write is reported and the file is still returned.
        EXPECT_TRUE (testing_support::writeWavFile (file, buffer, rate));
        return file;
    }

    // Loads the file and waits until its finished levels are in the cache.
    void loadAndWait (SmoothAudioThumbnail& thumbnail, juce::InputSource* source)
    {
        // Noted before setSource, so a store that happens during the call still counts.
        const int storedBefore = cache.stored;
        ASSERT_TRUE (thumbnail.setSource (source));
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return cache.stored > storedBefore; }));
        ASSERT_TRUE (thumbnail.isFullyLoaded());
    }

    // Waits, at most the time given, until the thumbnail's finished levels are in the cache.
    bool waitUntilStored (int storedBefore, int timeoutMs = 20000)
    {
        return testing_support::runMessageLoopUntil ([&] { return cache.stored > storedBefore; }, timeoutMs);
    }

    testing_support::TemporaryFolder folder;
    juce::AudioFormatManager formatManager;
    ObservedCache cache;
};
}

TEST_F (SmoothAudioThumbnailTest, EmptyAfterConstruction)
{
    SmoothAudioThumbnail thumbnail (formatManager, cache);

    EXPECT_EQ (thumbnail.getNumChannels(), 0);
    EXPECT_EQ (thumbnail.getTotalLength(), 0.0);
    EXPECT_EQ (thumbnail.getNumSamplesFinished(), 0);
    EXPECT_EQ (thumbnail.getHashCode(), 0);
}

TEST_F (SmoothAudioThumbnailTest, ImageHoldsHeaderThenPairsSampleBySampleChannelByChannel)
{
    // Three thumbnail samples, the last one covering only the file's final 176 samples.
    juce::AudioBuffer<float> buffer (2, 1200);
    // Cleared so samples the fills below leave alone are silence.
    buffer.clear();
    // Each stretch matches one thumbnail sample of 512, so its pair is exactly its low and high.
    fillLevels (buffer, 0, 0, 512, -10, 20);
    fillLevels (buffer, 0, 512, 1024, -30, 40);
    fillLevels (buffer, 0, 1024, 1200, -50, 60);
    fillLevels (buffer, 1, 0, 512, -5, 7);
    fillLevels (buffer, 1, 512, 1024, -100, 110);
    // channel 1's last stretch is silent

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new juce::FileInputSource (writeFile ("levels.wav", buffer)));

    EXPECT_EQ (thumbnail.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), 1200.0 / rate);
    EXPECT_EQ (thumbnail.getNumSamplesFinished(), 1200);

    const std::vector<juce::uint8> expected {
        'j', 'a', 't', 'm',
        0x00, 0x02, 0x00, 0x00,                         // 512 samples per thumbnail sample
        0xb0, 0x04, 0, 0, 0, 0, 0, 0,                   // 1200 samples in all
        0xb0, 0x04, 0, 0, 0, 0, 0, 0,                   // 1200 finished
        0x03, 0x00, 0x00, 0x00,                         // 3 thumbnail samples
        0x02, 0x00, 0x00, 0x00,                         // 2 channels
        0x44, 0xac, 0x00, 0x00,                         // 44100 Hz
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // reserved
        static_cast<juce::uint8> (-10), 20, static_cast<juce::uint8> (-5), 7,     // sample 0: channel 0, channel 1
        static_cast<juce::uint8> (-30), 40, static_cast<juce::uint8> (-100), 110, // sample 1
        static_cast<juce::uint8> (-50), 60, 0, 1,                                 // sample 2; silence gets one step
    };

    const auto image = imageOf (thumbnail);
    // 52 header bytes plus 3 thumbnail samples times 2 channels times 2 bytes.
    ASSERT_EQ (image.getSize(), 52u + 12u);
    EXPECT_EQ (bytesOf (image), expected);

    // A thumbnail made from the image writes the same image and knows the file.
    SmoothAudioThumbnail copy (formatManager, cache);
    // Reads the block in place, without copying it.
    juce::MemoryInputStream in (image, false);
    ASSERT_TRUE (copy.loadFrom (in));
    EXPECT_EQ (bytesOf (imageOf (copy)), expected);
    EXPECT_EQ (copy.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (copy.getTotalLength(), 1200.0 / rate);
    EXPECT_TRUE (copy.isFullyLoaded());
}

TEST_F (SmoothAudioThumbnailTest, DamagedImagesAreRejectedAndChangeNothing)
{
    // A valid image written by hand: resolution 512, 1024 samples all finished, three thumbnail
    // samples, one channel, 48000 Hz, 16 reserved bytes, then pairs.
    juce::MemoryOutputStream good;
    good.write ("jatm", 4);
    good.writeInt (512);
    good.writeInt64 (1024);
    good.writeInt64 (1024);
    good.writeInt (3);
    good.writeInt (1);
    good.writeInt (48000);
    good.writeInt64 (0);
    good.writeInt64 (0);

    // Pairs (0, 1), (-1, 2) and (-2, 3).
    for (int i = 0; i < 3; ++i)
    {
        good.writeByte (static_cast<char> (-i));
        good.writeByte (static_cast<char> (i + 1));
    }

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    {
        // Copied, since the block passed in is a temporary.
        juce::MemoryInputStream in (good.getMemoryBlock(), true);
        ASSERT_TRUE (thumbnail.loadFrom (in));
    }
    const auto before = bytesOf (imageOf (thumbnail));
    ASSERT_EQ (before, bytesOf (good.getMemoryBlock()));

    auto withByte = [&] (size_t index, juce::uint8 value)
    {
        // A copy of the good image with one byte changed.
        auto block = good.getMemoryBlock();
        static_cast<juce::uint8*> (block.getData())[index] = value;
        return block;
    };

    // Byte 3 is the tag's last letter; byte 31 is the high byte of the channel count at 28; byte 5
    // holds the 0x02 of resolution 512 (bytes 00 02 00 00), so zeroing it leaves 0; 30 bytes stop
    // short of the 52-byte header.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> damaged {
        { "wrong tag", withByte (3, 'x') },
        { "truncated pairs", juce::MemoryBlock (good.getData(), good.getDataSize() - 1) },
        { "truncated header", juce::MemoryBlock (good.getData(), 30) },
        { "negative channel count", withByte (31, 0xff) },
        { "zero resolution", withByte (5, 0) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& [name, block] : damaged)
    {
        juce::MemoryInputStream in (block, false);
        EXPECT_FALSE (thumbnail.loadFrom (in)) << name;
        // Every failed load must leave the earlier image and its single channel in place.
        EXPECT_EQ (bytesOf (imageOf (thumbnail)), before) << name;
        EXPECT_EQ (thumbnail.getNumChannels(), 1) << name;
    }
}

TEST_F (SmoothAudioThumbnailTest, MergedBandCoversTheUnionOfTheChannels)
{
    // Channel 0 spans -32..96, channel 1 spans -64..32 (steps of 1/127).
    juce::AudioBuffer<float> buffer (2, 8192);
    fillLevels (buffer, 0, 0, 8192, -32, 96);
    fillLevels (buffer, 1, 0, 8192, -64, 32);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new juce::FileInputSource (writeFile ("stereo.wav", buffer)));

    // 256 pixels high, so one level step is one pixel: the band runs from 128 - 96 - 0.5 to
    // 128 + 64 + 0.5.
    struct View
    {
        const char* name;
        double endSample;
        int dataColumns;
    };

    // Over 16 columns, ending at 16384 samples gives 1024 a column, so the file's 8192 fill the
    // first 8; ending at 4096 gives 256 a column, all inside the file.
    for (const auto& view : { View { "from the thumbnail, past the end", 16384.0, 8 },
                              View { "from the file", 4096.0, 16 } })
    {
        const auto image = paint (16, 256, [&] (juce::Graphics& g)
                                  { thumbnail.drawChannelsMerged (g, { 0, 0, 16, 256 }, 0.0, view.endSample / rate, 1.0f); });

        for (int x = 0; x < view.dataColumns; ++x)
        {
            // The band spans rows 31.5 to 192.5; row 33 lies above channel 1's top at 96 and row
            // 190 below channel 0's bottom at 160, while rows 29 and 194 lie outside it.
            EXPECT_EQ (greenAt (image, x, 33), 255) << view.name << " x " << x;  // channel 0 only
            EXPECT_EQ (greenAt (image, x, 128), 255) << view.name << " x " << x;
            EXPECT_EQ (greenAt (image, x, 190), 255) << view.name << " x " << x; // channel 1 only
            EXPECT_TRUE (isBlack (image, x, 29)) << view.name << " x " << x;
            EXPECT_TRUE (isBlack (image, x, 194)) << view.name << " x " << x;
        }

        // Columns past the file's end hold no data and draw nothing.
        for (int x = view.dataColumns; x < 16; ++x)
            for (int y = 0; y < 256; y += 5)
                EXPECT_TRUE (isBlack (image, x, y)) << view.name << " x " << x << " y " << y;
    }
}

TEST_F (SmoothAudioThumbnailTest, SmoothLinesOfEveryChannelInHalfWhite)
{
    // Channel 0 spans -32..96, channel 1 stays between -100 and -80.
    juce::AudioBuffer<float> buffer (2, 8192);
    fillLevels (buffer, 0, 0, 8192, -32, 96);
    fillLevels (buffer, 1, 0, 8192, -100, -80);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new juce::FileInputSource (writeFile ("smooth.wav", buffer)));

    // 1024 samples per column: every column draws its extremes; the second half lies past
    // the file's end, where the lines run along the centre. (Column 7 also takes in the
    // empty pair after the last thumbnail sample, so channel 1 reaches up to the centre there.)
    const auto image = paint (16, 256, [&] (juce::Graphics& g)
                              { thumbnail.drawChannelsSmooth (g, { 0, 0, 16, 256 }, 0.0, 16384.0 / rate, 1.0f); });

    // Columns inside the data, away from its first and last columns.
    for (int x = 1; x < 6; ++x)
    {
        for (int y : { 40, 100, 150 }) // channel 0 between rows 32 and 160
        {
            const auto pixel = image.getPixelAt (x, y);
            EXPECT_GT (pixel.getGreen(), 60) << x << ", " << y;
            // White over black, whatever colour the caller had set.
            EXPECT_EQ (pixel.getRed(), pixel.getGreen()) << x << ", " << y;
            EXPECT_EQ (pixel.getBlue(), pixel.getGreen()) << x << ", " << y;
        }

        EXPECT_GT (brightestInColumn (image, x, 210, 226), 40) << x; // channel 1 between 208 and 228
        // Rows 20, 180 and 240 lie outside both lines' spans: above 32, between 160 and 208, and
        // below 228.
        EXPECT_TRUE (isBlack (image, x, 20)) << x;
        EXPECT_TRUE (isBlack (image, x, 180)) << x;
        EXPECT_TRUE (isBlack (image, x, 240)) << x;
    }

    // These columns lie wholly past the file's end.
    for (int x = 10; x < 16; ++x)
    {
        EXPECT_GT (brightestInColumn (image, x, 126, 129), 40) << x;
        EXPECT_EQ (brightestInColumn (image, x, 0, 122), 0) << x;
        EXPECT_EQ (brightestInColumn (image, x, 133, 255), 0) << x;
    }
}

TEST_F (SmoothAudioThumbnailTest, ZoomedPastOneSamplePerColumnRunsOfEqualColumnsAddNoPoints)
{
    // 100 silent samples, then a constant level of 64 steps.
    juce::AudioBuffer<float> buffer (1, 400);
    buffer.clear();

    for (int i = 100; i < 400; ++i)
        buffer.setSample (0, i, 64.0f / 127.0f);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new juce::FileInputSource (writeFile ("step.wav", buffer)));

    // Two columns per sample. The silent run only adds its first column and the level run
    // only its first and the view's last, so the line goes straight from the first column
    // (rows 127..128) to where the level starts (rows 63..64) and stays there.
    const auto image = paint (400, 256, [&] (juce::Graphics& g)
                              { thumbnail.drawChannelsSmooth (g, { 0, 0, 400, 256 }, 0.0, 200.0 / rate, 1.0f); });

    // Halfway from column 0 to column 200, the straight line sits near row 96, between 128 and 64.
    // A step at column 200 would leave column 100 on the centre, which the empty rows 120 to 135
    // rule out.
    EXPECT_GT (brightestInColumn (image, 100, 88, 102), 40);
    EXPECT_EQ (brightestInColumn (image, 100, 120, 135), 0);
    // Column 300 is on the flat run at rows 63 to 64, with nothing above or below it.
    EXPECT_GT (brightestInColumn (image, 300, 62, 65), 40);
    EXPECT_EQ (brightestInColumn (image, 300, 70, 255), 0);
    EXPECT_EQ (brightestInColumn (image, 300, 0, 57), 0);
}

TEST_F (SmoothAudioThumbnailTest, SingleChannelColumnsReachAThirdOfAPixelLeft)
{
    juce::AudioBuffer<float> buffer (1, 8192);
    fillLevels (buffer, 0, 0, 8192, -32, 96);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new juce::FileInputSource (writeFile ("mono.wav", buffer)));

    // Starting 4096 samples before the file: columns 0 to 2 show no data, column 3 is the
    // first with data, and its rectangle starts at x = 2.7.
    const auto image = paint (8, 256, [&] (juce::Graphics& g)
                              { thumbnail.drawChannels (g, { 0, 0, 8, 256 }, -4096.0 / rate, 4096.0 / rate, 1.0f); });

    EXPECT_TRUE (isBlack (image, 1, 100));
    // 0.3 of 255 is about 77, the share of column 2 that the rectangle from x = 2.7 covers.
    EXPECT_NEAR (greenAt (image, 2, 100), 77, 12);
    EXPECT_EQ (greenAt (image, 3, 100), 255);
    EXPECT_EQ (greenAt (image, 7, 100), 255);
    EXPECT_TRUE (isBlack (image, 5, 25)); // top at 128 - 96 - 0.3
}

TEST_F (SmoothAudioThumbnailTest, SecondLoadOfTheSameFileComesFromTheCacheWithoutReadingIt)
{
    juce::AudioBuffer<float> buffer (2, 8192);
    fillLevels (buffer, 0, 0, 8192, -32, 96);
    fillLevels (buffer, 1, 0, 8192, -64, 32);
    const auto file = writeFile ("again.wav", buffer);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    ReadCounter firstLoad;
    loadAndWait (thumbnail, new CountingInputSource (file, firstLoad));
    // The first load must have read the file's data itself.
    ASSERT_GT (firstLoad.bytesRead.load(), 8192);
    const auto firstImage = bytesOf (imageOf (thumbnail));

    // Loaded again, as the input view does, under the same path.
    ReadCounter secondLoad;
    // Same path, so the same hash as the first load; the stored levels are used at once.
    ASSERT_TRUE (thumbnail.setSource (new CountingInputSource (file, secondLoad)));

    // Checked straight after setSource, with no waiting on the message loop.
    EXPECT_TRUE (thumbnail.isFullyLoaded());
    EXPECT_EQ (thumbnail.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), 8192.0 / rate);
    EXPECT_EQ (bytesOf (imageOf (thumbnail)), firstImage);

    const auto image = paint (16, 256, [&] (juce::Graphics& g)
                              { thumbnail.drawChannelsMerged (g, { 0, 0, 16, 256 }, 0.0, 16384.0 / rate, 1.0f); });
    EXPECT_EQ (greenAt (image, 3, 33), 255);
    EXPECT_EQ (greenAt (image, 3, 190), 255);

    // Gives any background read time to start before the counts are checked.
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (secondLoad.streamsOpened.load(), 0);
    EXPECT_EQ (secondLoad.bytesRead.load(), 0);
}

TEST_F (SmoothAudioThumbnailTest, ColumnsAreReusedOnlyForExactlyTheSameView)
{
    juce::AudioBuffer<float> buffer (1, 8192);
    fillLevels (buffer, 0, 0, 8192, -32, 96);
    ReadCounter counter;

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    loadAndWait (thumbnail, new CountingInputSource (writeFile ("zoomed.wav", buffer), counter));

    // 10 samples per column: the columns are read from the file.
    const double start = 1000.0 / rate;
    const double end = 2000.0 / rate;
    auto draw = [&] (double from)
    {
        // The image is thrown away; only the bytes read while drawing matter.
        paint (100, 64, [&] (juce::Graphics& g) { thumbnail.drawChannelsMerged (g, { 0, 0, 100, 64 }, from, end, 1.0f); });
    };

    const auto beforeFirst = counter.bytesRead.load();
    draw (start);
    const auto afterFirst = counter.bytesRead.load();
    EXPECT_GT (afterFirst, beforeFirst);

    draw (start);
    // The same view again reads nothing new.
    EXPECT_EQ (counter.bytesRead.load(), afterFirst);

    // The smallest change of the start is another view.
    draw (std::nextafter (start, 1.0));
    EXPECT_GT (counter.bytesRead.load(), afterFirst);
}

TEST_F (SmoothAudioThumbnailTest, UnreadableFileLeavesAnEmptyThumbnailThatDrawsNothing)
{
    const auto file = folder.getFile ("not-audio.wav");
    // A file whose content is text, whatever its name says.
    ASSERT_TRUE (file.replaceWithText ("this is not a sound"));

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    EXPECT_FALSE (thumbnail.setSource (new juce::FileInputSource (file)));
    EXPECT_EQ (thumbnail.getNumChannels(), 0);
    EXPECT_EQ (thumbnail.getTotalLength(), 0.0);

    // Both modes draw onto one image, so a single check covers them.
    const auto image = paint (16, 64, [&] (juce::Graphics& g)
                              {
                                  thumbnail.drawChannelsMerged (g, { 0, 0, 16, 64 }, 0.0, 1.0, 1.0f);
                                  thumbnail.drawChannelsSmooth (g, { 0, 0, 16, 64 }, 0.0, 1.0, 1.0f);
                              });

    // Every third row of every column is checked.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE (isBlack (image, x, y)) << x << ", " << y;

    // A path with no file behind it is refused as well.
    EXPECT_FALSE (thumbnail.setSource (new juce::FileInputSource (folder.getFile ("missing.wav"))));
}

TEST_F (SmoothAudioThumbnailTest, HugeClaimsStayWithinTheBudgetAndStopWhereTheDataEnds)
{
    struct Case
    {
        const char* name;
        juce::int64 claimedLength;
        unsigned int channels;
        juce::int64 realLength;
    };

    // Claims far beyond the data, one with the largest int64 length, and one honest case as a
    // baseline.
    const std::vector<Case> cases {
        { "2^40 samples, mono", (juce::int64) 1 << 40, 1, 100000 },
        { "a billion samples, 64 channels", 1000000000, 64, 30000 },
        { "the largest length, stereo", std::numeric_limits<juce::int64>::max(), 2, 5000 },
        { "an honest length", 70000, 2, 70000 },
    };

    for (const auto& c : cases)
    {
        SmoothAudioThumbnail thumbnail (formatManager, cache);
        // Only a raw pointer is kept, read for samplesRead while the thumbnail is alive.
        auto* reader = new ClaimingReader (c.claimedLength, c.channels, c.realLength);
        const int storedBefore = cache.stored;
        // Hash 1000 plus the case's index, so each case gets its own hash.
        thumbnail.setReader (reader, 1000 + static_cast<juce::int64> (&c - cases.data()));

        // What is set aside up front follows the claim, within the budget.
        const auto before = headerOf (imageOf (thumbnail));
        EXPECT_EQ (before.numChannels, static_cast<int> (c.channels)) << c.name;
        // Channels times thumbnail samples set aside must not pass maxLevelEntries.
        EXPECT_LE (static_cast<juce::int64> (before.numThumbSamples) * before.numChannels, SmoothAudioThumbnail::maxLevelEntries)
            << c.name;

        ASSERT_TRUE (waitUntilStored (storedBefore)) << c.name;
        EXPECT_TRUE (thumbnail.isFullyLoaded()) << c.name;
        // The finished count and length follow the real data, not the claim.
        EXPECT_EQ (thumbnail.getNumSamplesFinished(), c.realLength) << c.name;
        EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), static_cast<double> (c.realLength) / rate) << c.name;

        // Only the data is read (the chunk where it ends a few times more), and only its
        // levels are kept.
        EXPECT_LE (reader->samplesRead.load(), c.realLength + 8 * 4096) << c.name;
        const auto image = imageOf (thumbnail);
        const auto header = headerOf (image);
        EXPECT_EQ (header.total, c.realLength) << c.name;
        // The real length divided by the resolution, rounded up: 70000 at 512 would give 137.
        EXPECT_EQ (header.numThumbSamples, (c.realLength + header.resolution - 1) / header.resolution) << c.name;
        // The header plus one pair of bytes for each thumbnail sample and channel.
        EXPECT_EQ (image.getSize(), 52u + 2u * static_cast<size_t> (header.numThumbSamples) * c.channels) << c.name;

        float low = 0.0f, high = 0.0f;
        // The last channel over the first 1000 samples; the reader's constant 0.5 is 64 steps of
        // 1/128.
        thumbnail.getApproximateMinMax (0.0, 1000.0 / rate, static_cast<int> (c.channels) - 1, low, high);
        EXPECT_NEAR (high, 64.0f / 128.0f, 0.01f) << c.name;

        // The image comes back as it was written.
        SmoothAudioThumbnail copy (formatManager, cache);
        juce::MemoryInputStream in (image, false);
        EXPECT_TRUE (copy.loadFrom (in)) << c.name;
        EXPECT_EQ (bytesOf (imageOf (copy)), bytesOf (image)) << c.name;
    }
}

TEST_F (SmoothAudioThumbnailTest, AnImageBeyondTheBudgetIsRejected)
{
    // 2^21 + 1 pairs over two channels, all present.
    const int numThumbSamples = SmoothAudioThumbnail::maxLevelEntries / 2 + 1;
    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (512);
    out.writeInt64 ((juce::int64) numThumbSamples * 512);
    out.writeInt64 ((juce::int64) numThumbSamples * 512);
    out.writeInt (numThumbSamples);
    out.writeInt (2);
    out.writeInt (44100);
    out.writeInt64 (0);
    out.writeInt64 (0);
    // Four bytes per thumbnail sample, a pair for each of two channels, all 1.
    out.writeRepeatedByte (1, static_cast<size_t> (numThumbSamples) * 4);

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    juce::MemoryInputStream in (out.getMemoryBlock(), true);
    EXPECT_FALSE (thumbnail.loadFrom (in));
    // The refused image leaves the thumbnail empty.
    EXPECT_EQ (thumbnail.getNumChannels(), 0);
}

TEST_F (SmoothAudioThumbnailTest, AWavClaimingMoreThanItHoldsIsDrawnToItsRealEnd)
{
    // A constant level of 40 steps over 3,000 samples; the header claims about 2^31.
    juce::AudioBuffer<float> buffer (1, 3000);
    // Low and high are both 40, so every sample is 40/127.
    fillLevels (buffer, 0, 0, 3000, 40, 40);
    const auto file = folder.getFile ("claims.wav");
    // 44 header bytes plus 3000 samples of 2 bytes; the claimed data size stays as written.
    ASSERT_TRUE (file.replaceWithData (makeWavClaimingMoreThanItHolds (buffer).getData(), 44 + 6000));

    SmoothAudioThumbnail thumbnail (formatManager, cache);
    const int storedBefore = cache.stored;
    ASSERT_TRUE (thumbnail.setSourceFile (file));
    ASSERT_TRUE (waitUntilStored (storedBefore));

    EXPECT_EQ (thumbnail.getNumSamplesFinished(), 3000);
    EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), 3000.0 / rate);

    const auto header = headerOf (imageOf (thumbnail));
    EXPECT_EQ (header.total, 3000);
    // The claim must not make the thumbnail set aside more than the budget.
    EXPECT_LE (static_cast<juce::int64> (header.numThumbSamples) * header.numChannels, SmoothAudioThumbnail::maxLevelEntries);

    // Drawn over the data, nothing after it.
    const auto image = paint (12, 256, [&] (juce::Graphics& g)
                              { thumbnail.drawChannelsMerged (g, { 0, 0, 12, 256 }, 0.0, 6000.0 / rate, 1.0f); });
    // Row 87 lies just above the centre minus 40 steps, inside the band.
    EXPECT_EQ (greenAt (image, 1, 87), 255);
    EXPECT_EQ (greenAt (image, 4, 87), 255);

    for (int x = 7; x < 12; ++x)
        for (int y = 0; y < 256; y += 5)
            EXPECT_TRUE (isBlack (image, x, y)) << x << ", " << y;
}

TEST_F (SmoothAudioThumbnailTest, AFileIsOpenedByItsContentAndChecked)
{
    juce::AudioBuffer<float> buffer (1, 4096);
    fillLevels (buffer, 0, 0, 4096, -32, 96);

    struct Case
    {
        const char* name;
        juce::String fileName;
        bool isWav;
        bool drawn;
    };

    const std::vector<Case> cases {
        { "a WAV named .mp3", "wav.mp3", true, true },
        { "a WAV without an extension", "wav", true, true },
        { "text named .wav", "text.wav", false, false },
        { "a missing file", "missing.wav", false, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getFile (c.fileName);

        if (c.isWav)
        {
            ASSERT_TRUE (testing_support::writeWavFile (file, buffer, rate));
        }
        else if (c.fileName.startsWith ("text"))
        {
            // Starts with the tag a WAV file starts with, yet holds no audio format.
            ASSERT_TRUE (file.replaceWithText ("RIFF this is not a sound at all"));
        }

        SmoothAudioThumbnail thumbnail (formatManager, cache);
        const int storedBefore = cache.stored;
        // setSourceFile tells whether the file was taken.
        EXPECT_EQ (thumbnail.setSourceFile (file), c.drawn) << c.name;

        if (c.drawn)
        {
            // Only an accepted file is waited on; a refused one never reaches the cache.
            ASSERT_TRUE (waitUntilStored (storedBefore)) << c.name;
        }

        EXPECT_EQ (thumbnail.getNumChannels(), c.drawn ? 1 : 0) << c.name;

        // 4096 samples over 8 columns is 512 a column; row 40 lies inside the band that reaches
        // row 32 for level 96.
        const auto image = paint (8, 256, [&] (juce::Graphics& g)
                                  { thumbnail.drawChannelsMerged (g, { 0, 0, 8, 256 }, 0.0, 4096.0 / rate, 1.0f); });
        EXPECT_EQ (greenAt (image, 3, 40), c.drawn ? 255 : 0) << c.name;
    }
}

TEST_F (SmoothAudioThumbnailTest, OrdinaryFilesEndingInSilenceAreDrawnToTheirEndInEveryFormat)
{
    // 20,000 samples of sound, then digital silence for longer than a decoder's buffers: a
    // reader that exhausts its stream early must not have its file cut short.
    const int length = 200000;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    fillLevels (buffer, 0, 0, 20000, -64, 64);
    fillLevels (buffer, 1, 0, 20000, -64, 64);

    // The same sound is written in each format in turn.
    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg" })
    {
        const auto file = folder.getFile (juce::String ("long") + extension);
        ASSERT_TRUE (testing_support::writeAudioFile (file, buffer, rate)) << extension;

        SmoothAudioThumbnail thumbnail (formatManager, cache);
        const int storedBefore = cache.stored;
        ASSERT_TRUE (thumbnail.setSourceFile (file)) << extension;
        ASSERT_TRUE (waitUntilStored (storedBefore)) << extension;

        EXPECT_EQ (thumbnail.getNumSamplesFinished(), length) << extension;
        EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), length / rate) << extension;

        float low = 0.0f, high = 0.0f;
        // Channel 1 over the first 10000 samples, all inside the sound; the tolerance of 0.02 also
        // covers the lossy Ogg coding.
        thumbnail.getApproximateMinMax (0.0, 10000.0 / rate, 1, low, high);
        EXPECT_NEAR (high, 64.0f / 128.0f, 0.02f) << extension;
    }
}

TEST_F (SmoothAudioThumbnailTest, EveryCraftedFileIsRefusedOrDrawnWithinTheBudget)
{
    juce::AudioFormatManager inputFormats;
    // The formats openInputFile below opens files with.
    registerInputFormats (inputFormats);

    // Generous enough for a sanitizer build; a hang never ends.
    constexpr int openingTimeLimitMs = 20000;

    for (const auto& crafted : testing_support::makeCraftedAudioFiles())
    {
        const auto file = crafted.writeInto (folder.getFolder());
        // Left alive (leaked) when opening hangs, as the worker still uses it.
        auto owned = std::make_unique<SmoothAudioThumbnail> (inputFormats, cache);
        auto& thumbnail = *owned;
        const int storedBefore = cache.stored;

        // Opened as the processor opens it: a refused file shows nothing.
        auto opening = std::make_shared<std::pair<bool, bool>>();
        // Plain pointers and a copy of the file are captured rather than the loop's references,
        // since the worker may outlive them.
        auto* formats = &inputFormats;
        auto* opened = &thumbnail;

        if (! testing_support::finishesWithin (openingTimeLimitMs, [opening, formats, opened, file]
            {
                // first: whether openInputFile gives a reader; second: what setSourceFile returns.
                opening->first = openInputFile (*formats, file).reader != nullptr;
                opening->second = opened->setSourceFile (file);
            }))
        {
            owned.release();
            ADD_FAILURE() << crafted.description << ": opening hung";
            continue;
        }

        const bool accepted = opening->first;
        EXPECT_EQ (opening->second, accepted) << crafted.description;
        // A crafted file with an empty refusal is one that should open.
        EXPECT_EQ (accepted, crafted.refusal.isEmpty()) << crafted.description;

        if (! accepted)
        {
            EXPECT_EQ (thumbnail.getNumChannels(), 0) << crafted.description;
            // Deleted so earlier cases' files don't gather in the folder.
            file.deleteFile();
            continue;
        }

        EXPECT_TRUE (waitUntilStored (storedBefore)) << crafted.description;
        const auto header = headerOf (imageOf (thumbnail));
        EXPECT_LE (static_cast<juce::int64> (header.numThumbSamples) * header.numChannels,
                   SmoothAudioThumbnail::maxLevelEntries) << crafted.description;
        // The header's total must match the finished count.
        EXPECT_EQ (header.total, thumbnail.getNumSamplesFinished()) << crafted.description;
        file.deleteFile();
    }
}
