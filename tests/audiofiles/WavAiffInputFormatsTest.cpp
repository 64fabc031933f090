/*
 * Checks WavInputFormat and AiffInputFormat, whose readers are PcmInputReader, against JUCE's WAV
 * and AIFF readers. Noise is written by JUCE's writers. Layouts those writers do not produce are
 * built byte by byte through putValue and interleave: 32-bit integer WAV, RF64, 32-bit AIFF and
 * AIFF-C. Every file is read by both readers through the same jumping reads and compared raw.
 * Further tests cut a file on disk while its reader is open, open files through
 * registerInputFormats and openInputFile, check that an unreadable stream stays with its owner,
 * and check that readLayout's chunk walk stops early on zeros or junk.
 */
#include "CountingStream.h"
#include "RawReads.h"

#include "audiofiles/AiffInputFormat.h"
#include "audiofiles/InputFileReaders.h"
#include "audiofiles/PcmInputReader.h"
#include "audiofiles/WavInputFormat.h"
#include "support/AudioFixtures.h"
#include "support/CutPcmFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
using raw_reads::Channels;
using raw_reads::openWith;
using raw_reads::readRaw;

constexpr int numFrames = 3001;

// Noise over the whole range with both extremes and silence at the start, so that every bit
// of a sample and its sign matter.
juce::AudioBuffer<float> makeNoise (int channels)
{
    // The seed depends on the channel count, so each layout gets its own noise while every run
    // repeats exactly.
    juce::Random random (4711 + channels);
    juce::AudioBuffer<float> buffer (channels, numFrames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (c, i, i == 0 ? 1.0f : i == 1 ? -1.0f : i == 2 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

juce::MemoryBlock writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, int bits,
                             bool discreteLayout)
{
    juce::MemoryBlock block;
    // On success the writer takes over the stream. When the writer is refused, nothing owns the
    // stream, so it is deleted here.
    auto* stream = new juce::MemoryOutputStream (block, false);
    const auto channels = buffer.getNumChannels();
    // Per the comment in makeWellFormedFiles, the discrete channel-set overload gives plain PCM or
    // float. The channel-count overload gives WAVE_FORMAT_EXTENSIBLE.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        discreteLayout ? format.createWriterFor (stream, 44100.0, juce::AudioChannelSet::discreteChannels (channels), bits, {}, 0)
                       : format.createWriterFor (stream, 44100.0, static_cast<unsigned int> (channels), bits, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        ADD_FAILURE() << "JUCE's writer refused " << bits << " bits";
        return {};
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // The writer is destroyed before the block is returned, so that it finishes the file and
    // releases the stream first.
    writer.reset();
    return block;
}

// Writes the low `bytes` bytes of value. For example, 0x1234 over two bytes comes out as 12 34
// big-endian and 34 12 little-endian.
void putValue (juce::MemoryOutputStream& out, juce::uint32 value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((value >> (8 * (bigEndian ? bytes - 1 - i : i))) & 0xff));
}

// The buffer's samples interleaved as integers of the given width, or as 32-bit floats.
juce::MemoryBlock interleave (const juce::AudioBuffer<float>& buffer, int bits, bool floats, bool bigEndian)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The scale is symmetric, 2^(bits-1) - 1: 127 at 8 bits and 8388607 at 24 bits.
    const auto scale = std::ldexp (1.0, bits - 1) - 1.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto sample = buffer.getSample (c, i);
            juce::uint32 value;

            // Floats are stored as the float's own bits, always four bytes whatever `bits` says.
            if (floats)
                std::memcpy (&value, &sample, 4);
            else
                value = static_cast<juce::uint32> (static_cast<juce::int64> (std::lround (sample * scale)));

            putValue (out, value, floats ? 4 : bits / 8, bigEndian);
        }
    }

    out.flush();
    return block;
}

// JUCE's writer stores 32 bits as floats only, so 32-bit integer WAV is built here.
juce::MemoryBlock makeWav32 (const juce::AudioBuffer<float>& buffer)
{
    const auto samples = interleave (buffer, 32, false, false);
    const auto channels = static_cast<juce::uint32> (buffer.getNumChannels());
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RIFF", 4);
    // The RIFF size is the file size minus 8. It covers "WAVE" (4), the fmt chunk with its header
    // (24) and the data header (8), plus the samples.
    putValue (out, static_cast<juce::uint32> (36 + samples.getSize()), 4, false);
    out.write ("WAVEfmt ", 8);
    putValue (out, 16, 4, false);
    putValue (out, 1, 2, false);
    putValue (out, channels, 2, false);
    putValue (out, 44100, 4, false);
    // Byte rate and block align for 4-byte samples: for stereo, 352800 and 8.
    putValue (out, 44100 * 4 * channels, 4, false);
    putValue (out, 4 * channels, 2, false);
    putValue (out, 32, 2, false);
    out.write ("data", 4);
    putValue (out, static_cast<juce::uint32> (samples.getSize()), 4, false);
    out.write (samples.getData(), samples.getSize());
    out.flush();
    return block;
}

// JUCE's writer makes RF64 only past 4 GB; its RIFF files keep room for the ds64 chunk in a
// JUNK chunk right after "WAVE", which this fills in as its RF64 header would.
juce::MemoryBlock toRf64 (juce::MemoryBlock wav)
{
    auto* bytes = static_cast<juce::uint8*> (wav.getData());
    const auto patch = [bytes] (size_t offset, juce::uint64 value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes[offset + static_cast<size_t> (i)] = static_cast<juce::uint8> ((value >> (8 * i)) & 0xff);
    };

    EXPECT_EQ (std::memcmp (bytes + 12, "JUNK", 4), 0);
    // Walks chunk headers from the JUNK chunk at offset 12. Each step skips 8 header bytes, the
    // body and a pad byte when the size is odd, until it reaches the "data" chunk.
    size_t position = 12;

    while (position + 8 <= wav.getSize() && std::memcmp (bytes + position, "data", 4) != 0)
    {
        const auto size = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + position + 4));
        position += 8 + size + (size & 1);
    }

    EXPECT_LT (position + 8, wav.getSize());
    const auto dataSize = juce::ByteOrder::littleEndianInt (bytes + position + 4);

    // The RIFF size becomes 0xffffffff and the JUNK chunk is renamed ds64. Its body starts at
    // offset 20, and there the 64-bit RIFF size is written, then the 64-bit data size at 28.
    std::memcpy (bytes, "RF64", 4);
    patch (4, 0xffffffff, 4);
    std::memcpy (bytes + 12, "ds64", 4);
    patch (20, wav.getSize() - 8, 8);
    patch (28, dataSize, 8);
    // The data chunk's own size becomes 0xffffffff, so a reader gets the right length only from
    // ds64.
    patch (position + 4, 0xffffffff, 4);
    return wav;
}

// AIFF-C, which JUCE does not write: FVER, a COMM with the compression type and its name (an
// empty Pascal string), an SSND with 3 bytes before the samples. Without a compression type,
// plain AIFF (which JUCE writes only up to 24 bits).
juce::MemoryBlock makeAiffByHand (const juce::AudioBuffer<float>& buffer, const char* compression, int bits)
{
    const juce::String type (compression != nullptr ? compression : "");
    // Only the float types select float samples, and only sowt stores them little-endian. Plain
    // AIFF, twos and NONE are big-endian integers.
    const bool floats = type == "fl32" || type == "FL32";
    const auto samples = interleave (buffer, bits, floats, type != "sowt");
    const juce::uint8 rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    constexpr juce::uint32 offset = 3;
    const auto aifc = compression != nullptr;

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Three 0x7f bytes sit between the SSND header and the samples, so a reader that ignores the
    // offset field reads shifted, wrong samples.
    const auto soundSize = static_cast<juce::uint32> (8 + offset + samples.getSize());
    // An AIFF-C COMM adds the four-byte compression type and a two-byte empty Pascal string (a
    // length byte plus a pad byte) to the plain 18 bytes.
    const juce::uint32 commonSize = aifc ? 24 : 18;
    out.write ("FORM", 4);
    // Worked example for stereo sowt at 16 bits: the samples take 12004 bytes and soundSize is
    // 12015. That size is odd, so the FORM size is 4 + 12 + 8 + 24 + 8 + 12015 + 1 = 12072.
    putValue (out, 4 + (aifc ? 12 : 0) + 8 + commonSize + 8 + soundSize + (soundSize & 1), 4, true);
    out.write (aifc ? "AIFC" : "AIFF", 4);

    if (aifc)
    {
        out.write ("FVER", 4);
        putValue (out, 4, 4, true);
        putValue (out, 0xa2805140, 4, true);
    }

    out.write ("COMM", 4);
    putValue (out, commonSize, 4, true);
    putValue (out, static_cast<juce::uint32> (buffer.getNumChannels()), 2, true);
    putValue (out, static_cast<juce::uint32> (buffer.getNumSamples()), 4, true);
    putValue (out, static_cast<juce::uint32> (bits), 2, true);
    out.write (rate44100, sizeof (rate44100));

    if (aifc)
    {
        out.write (compression, 4);
        putValue (out, 0, 2, true);
    }

    out.write ("SSND", 4);
    putValue (out, soundSize, 4, true);
    putValue (out, offset, 4, true);
    // The block size is zero. The offset field alone places the samples.
    putValue (out, 0, 4, true);
    out.writeRepeatedByte (0x7f, offset);
    out.write (samples.getData(), samples.getSize());

    // Chunks are padded to even length, but the SSND size field keeps the odd count.
    if ((soundSize & 1) != 0)
        out.writeByte (0);

    out.flush();
    return block;
}

struct WellFormedFile
{
    juce::String description;
    bool isWav;
    juce::MemoryBlock bytes;
};

// Each of 1, 2 and 6 channels gives 21 files, 63 in all. Eight come from JUCE's WAV writer, three
// from its AIFF writer, and ten are built or patched here.
std::vector<WellFormedFile> makeWellFormedFiles()
{
    std::vector<WellFormedFile> files;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    for (const int channels : { 1, 2, 6 })
    {
        const auto noise = makeNoise (channels);
        const auto name = [channels] (const juce::String& what) { return what + ", " + juce::String (channels) + " channels"; };

        // JUCE's WAV writer makes WAVE_FORMAT_EXTENSIBLE for a known layout, plain PCM and float
        // for discrete channels.
        for (const int bits : { 8, 16, 24, 32 })
        {
            files.push_back ({ name ("WAV " + juce::String (bits) + " bits"), true, writeWith (wav, noise, bits, false) });
            files.push_back ({ name ("WAV " + juce::String (bits) + " bits, discrete"), true, writeWith (wav, noise, bits, true) });
        }

        for (const int bits : { 8, 16, 24 })
            files.push_back ({ name ("AIFF " + juce::String (bits) + " bits"), false, writeWith (aiff, noise, bits, false) });

        files.push_back ({ name ("RF64 24 bits"), true, toRf64 (writeWith (wav, noise, 24, false)) });
        files.push_back ({ name ("RF64 32-bit float, discrete"), true, toRf64 (writeWith (wav, noise, 32, true)) });
        files.push_back ({ name ("WAV 32-bit integers"), true, makeWav32 (noise) });
        files.push_back ({ name ("AIFF 32 bits"), false, makeAiffByHand (noise, nullptr, 32) });
        files.push_back ({ name ("AIFF-C sowt 16 bits"), false, makeAiffByHand (noise, "sowt", 16) });
        files.push_back ({ name ("AIFF-C sowt 24 bits"), false, makeAiffByHand (noise, "sowt", 24) });
        files.push_back ({ name ("AIFF-C twos 8 bits"), false, makeAiffByHand (noise, "twos", 8) });
        files.push_back ({ name ("AIFF-C NONE 32 bits"), false, makeAiffByHand (noise, "NONE", 32) });
        files.push_back ({ name ("AIFF-C fl32"), false, makeAiffByHand (noise, "fl32", 32) });
        files.push_back ({ name ("AIFF-C FL32"), false, makeAiffByHand (noise, "FL32", 32) });
    }

    return files;
}

struct Read
{
    juce::int64 start;
    int count;
};

// In this order each read but the first jumps: back, forward, across the reader's scratch
// passes, across both ends and past them.
const Read readsInTurn[] = { { 0, numFrames }, { 1500, 700 }, { 1, 2999 }, { numFrames - 3, 10 }, { -7, 20 },
                             { numFrames + 5, 4 }, { 1234, 1 }, { 455, 2000 }, { 0, 10 } };
}

TEST (WavAiffInputFormats, ReadEveryWellFormedFileBitForBitAsJucesReadersDo)
{
    for (const auto& file : makeWellFormedFiles())
    {
        SCOPED_TRACE (file.description);
        WavInputFormat ourWav;
        AiffInputFormat ourAiff;
        juce::WavAudioFormat juceWav;
        juce::AiffAudioFormat juceAiff;

        // Fresh formats for each file. The reader owns the stream that openWith creates.
        const auto ours = openWith (file.isWav ? static_cast<juce::AudioFormat&> (ourWav) : ourAiff, file.bytes);
        const auto juces = openWith (file.isWav ? static_cast<juce::AudioFormat&> (juceWav) : juceAiff, file.bytes);
        ASSERT_NE (juces, nullptr);
        ASSERT_NE (ours, nullptr);
        // This checks that our format hands out its own PcmInputReader for every layout.
        EXPECT_NE (dynamic_cast<PcmInputReader*> (ours.get()), nullptr);

        EXPECT_EQ (ours->sampleRate, juces->sampleRate);
        EXPECT_EQ (ours->numChannels, juces->numChannels);
        EXPECT_EQ (ours->bitsPerSample, juces->bitsPerSample);
        EXPECT_EQ (ours->usesFloatingPointData, juces->usesFloatingPointData);
        EXPECT_EQ (ours->lengthInSamples, numFrames);
        EXPECT_EQ (ours->lengthInSamples, juces->lengthInSamples);

        for (const auto& read : readsInTurn)
        {
            SCOPED_TRACE ("read of " + juce::String (read.count) + " from " + juce::String (read.start));
            EXPECT_EQ (readRaw (*ours, read.start, read.count), readRaw (*juces, read.start, read.count));
        }
    }
}

// Another program exports the loaded file again: what it no longer holds reads as silence, and
// reads say they succeeded, so that JUCE converts the integers they give to floats.
TEST (WavAiffInputFormats, AFileCutWhileOpenReadsItsWholeFramesThenSilence)
{
    // 20000 frames, read in 3000-frame blocks, make seven reads, the last one 2000 frames. Several
    // of them straddle any cut point.
    constexpr int length = 20000;
    testing_support::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    for (const auto& kind : testing_support::cutPcmFileKinds())
    {
        for (const auto cut : { testing_support::PcmCut::toHalf, testing_support::PcmCut::insideAFrame,
                                testing_support::PcmCut::toNothing })
        {
            SCOPED_TRACE (juce::String (kind.description) + ", " + testing_support::describe (cut));
            juce::AudioBuffer<float> sine (kind.numChannels, length);
            for (int c = 0; c < kind.numChannels; ++c)
                for (int i = 0; i < length; ++i)
                    sine.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (i * (c + 1))));

            const auto file = testing_support::writePcmFile (folder, "sine", kind, sine, 44100.0);
            const auto opened = openInputFile (formats, file);
            ASSERT_NE (opened.reader, nullptr) << opened.refusal;
            auto& reader = *opened.reader;
            juce::AudioBuffer<float> original (kind.numChannels, length);
            // The original is read through the same open reader before the cut, so later reads can
            // be compared with what the file held.
            ASSERT_TRUE (reader.read (&original, 0, length, 0, true, true));

            // This returns how many whole frames the shortened file still holds. The assertions
            // require the cut to drop at least one frame and to leave a count of zero or more.
            const auto wholeFrames = testing_support::cutPcmFile (file, kind, cut);
            ASSERT_GE (wholeFrames, 0);
            ASSERT_LT (wholeFrames, length);

            // In blocks that cross the reader's scratch passes and the cut, as the preview reads,
            // and at once, as the engine reads a region.
            juce::AudioBuffer<float> inBlocks (kind.numChannels, length), atOnce (kind.numChannels, length);
            for (int start = 0; start < length; start += 3000)
            {
                const auto count = juce::jmin (3000, length - start);
                EXPECT_TRUE (reader.read (&inBlocks, start, count, start, true, true)) << "the read from " << start;
            }
            EXPECT_TRUE (reader.read (&atOnce, 0, length, 0, true, true));

            EXPECT_TRUE (testing_support::readsAsCut (inBlocks, original, 0, wholeFrames));
            EXPECT_TRUE (testing_support::readsAsCut (atOnce, original, 0, wholeFrames));
        }
    }
}

TEST (WavAiffInputFormats, AreRegisteredForInputAndHandBackAStreamTheyCannotRead)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto noise = makeNoise (2);

    testing_support::TemporaryFolder folder;

    // JUCE writes 16-bit noise under .wav and .aiff names. Both open through the manager that
    // registerInputFormats filled, and both yield a PcmInputReader.
    for (const auto& [name, bytes] : { std::pair { "in.wav", writeWith (wav, noise, 16, false) },
                                       std::pair { "in.aiff", writeWith (aiff, noise, 16, false) } })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getFile (name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto opened = openInputFile (formats, file);
        ASSERT_NE (opened.reader, nullptr) << opened.refusal;
        EXPECT_NE (dynamic_cast<PcmInputReader*> (opened.reader.get()), nullptr);
    }

    // A stream that neither reads stays with its owner when asked not to delete it, as the
    // framework's formats leave it.
    const char text[] = "FORM and RIFF, then words that are not audio";
    WavInputFormat ourWav;
    AiffInputFormat ourAiff;

    for (auto* format : { static_cast<juce::AudioFormat*> (&ourWav), static_cast<juce::AudioFormat*> (&ourAiff) })
    {
        // The stream is made anew for each format. Rewinding it and reading the whole text back
        // shows it was neither destroyed nor left consumed.
        juce::MemoryInputStream notAudio (text, sizeof (text) - 1, false);
        EXPECT_EQ (format->createReaderFor (&notAudio, false), nullptr);
        EXPECT_TRUE (notAudio.setPosition (0));
        EXPECT_EQ (notAudio.readString(), juce::String (text));
    }
}

TEST (WavAiffInputFormats, ZerosOrJunkWhereAChunkShouldStartEndTheWalkAtOnceWhateverTheSize)
{
    // The stream claims a terabyte, so a walk that trusted the chunk sizes would read far beyond
    // mostBytesRead.
    constexpr juce::int64 terabyte = juce::int64 { 1 } << 40;
    // One buffer of chunk headers, and the format chunk's fields.
    constexpr juce::int64 mostBytesRead = 65536 + 64;

    // Each part is appended with its given size, because the parts hold zero bytes that a string
    // length would stop at. parts and sizes must be the same length.
    const auto bytesOf = [] (std::initializer_list<const char*> parts, std::initializer_list<int> sizes)
    {
        juce::MemoryBlock block;
        auto size = sizes.begin();

        for (const auto* part : parts)
            block.append (part, static_cast<size_t> (*size++));

        return block;
    };
    // Mono 16-bit PCM at 44.1 kHz.
    const char* wavFormat = "fmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0";
    const char* aiffCommon = "COMM\0\0\0\x12\0\x01\0\0\0\x10\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0";
    const char* emptyChunks = "JUNK\0\0\0\0LIST\0\0\0\0PAD \0\0\0\0";

    struct Case
    {
        const char* what;
        bool aiff;
        juce::MemoryBlock head;
        bool opens;
    };

    const Case cases[] = {
        { "RIFF WAVE, then zeros", false, bytesOf ({ "RIFF\xff\xff\xff\xffWAVE" }, { 12 }), false },
        { "a WAV format chunk, then zeros", false, bytesOf ({ "RIFF\xff\xff\xff\xffWAVE", wavFormat }, { 12, 24 }), false },
        { "a WAV format chunk, then junk", false,
          bytesOf ({ "RIFF\xff\xff\xff\xffWAVE", wavFormat, "\x01\x02\x03\x04\xff\xff\0\0" }, { 12, 24, 8 }), false },
        { "RF64 WAVE, then zeros", false, bytesOf ({ "RF64\xff\xff\xff\xffWAVE" }, { 12 }), false },
        { "FORM AIFF, then zeros", true, bytesOf ({ "FORM\xff\xff\xff\xff" "AIFF" }, { 12 }), false },
        { "an AIFF COMM chunk, then zeros", true, bytesOf ({ "FORM\xff\xff\xff\xff" "AIFF", aiffCommon }, { 12, 26 }), false },
        // Chunks of no size with names are chunks: the walk goes on to the samples.
        { "empty named chunks, then the samples", false,
          bytesOf ({ "RIFF\xff\xff\xff\xffWAVE", wavFormat, emptyChunks, "data\xff\xff\xff\xff" }, { 12, 24, 24, 8 }),
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_support::CountingStream stream (c.head, terabyte);
        juce::String refusal;
        // readLayout is static and takes only the stream, so the walk is checked without building
        // a reader.
        const auto layout = c.aiff ? AiffInputFormat::readLayout (stream, refusal) : WavInputFormat::readLayout (stream, refusal);
        EXPECT_EQ (layout.has_value(), c.opens);
        // A refused layout must give exactly unreadableInputRefusal, and an accepted one must
        // leave the refusal empty.
        EXPECT_EQ (refusal, c.opens ? juce::String() : juce::String (unreadableInputRefusal));
        EXPECT_LE (stream.bytesRead, mostBytesRead);
    }
}
