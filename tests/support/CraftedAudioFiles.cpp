/*
 * Builds a catalogue of hand-made audio files in memory. Each CraftedAudioFile holds a
 * description, a file name, its bytes, and what reading it must give: a refusal message, or a
 * length and a detected format. Small writers put integers in either byte order or patch them in
 * place. makeWav and makeAiff lay out canonical headers at fixed offsets, makeChunked assembles
 * RIFF or IFF chunk lists whose sizes may lie, FLAC streams come from JUCE's encoder and are
 * patched after libFLAC locates their frames, and Ogg streams come from JUCE's writer or the
 * ogg_streams helpers. writeInto puts one file on disk, extended with zeros to sparseSize, and a
 * missing fixture or a refusing encoder throws std::runtime_error.
 */
#include "support/CraftedAudioFiles.h"

#include "support/OggStreams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace testing_support
{
namespace
{
// The most a 32-bit size field can claim, far more than any file built here holds.
constexpr juce::uint32 largestChunkSize = 0xffffffff;

// Writes a value's low bytes in either order; bytes past its four (a crafted sample size
// above 32 bits) are 0.
void putLittle (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    // Least significant byte first: putLittle (out, 0x1234, 3) writes 34 12 00.
    for (int i = 0; i < bytes; ++i)
        out.writeByte (i < 4 ? static_cast<char> ((value >> (8 * i)) & 0xff) : 0);
}

// Most significant byte first: putBig (out, 0x1234, 3) writes 00 12 34, and any bytes past the
// value's four lead as zeros.
void putBig (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = bytes; --i >= 0;)
        out.writeByte (i < 4 ? static_cast<char> ((value >> (8 * i)) & 0xff) : 0);
}

// Overwrites size bytes at offset, least significant first, without growing the block; offset plus
// size must lie inside it, and size must be at most 4.
void patchLittle (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

// As patchLittle, but with the most significant byte first.
void patchBig (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (8 * (size - 1 - i))) & 0xff);
}

// Sample n of a small repeating pattern, in the low bytes of an integer sample.
juce::uint32 patternSample (int n)
{
    // Values run 100, 137, 174, ... up to 2099 and repeat every 2000 samples, since 37 and 2000
    // share no factor. None is 0 and each fits in 12 bits, so a 16-bit sample holds it whole and
    // an 8-bit one keeps its low byte.
    return static_cast<juce::uint32> ((n * 37) % 2000 + 100);
}

// A canonical PCM (format 1) or float (format 3) WAV file: fields at fixed offsets (channels
// at 22, bits at 34, data size at 40).
juce::MemoryBlock makeWav (juce::uint32 channels, juce::uint32 bitsPerSample, int format, int frames)
{
    // Rounded up to whole bytes: 12 bits take 2 bytes, and 0 bits take 0, which leaves a 0-bit
    // file without sample bytes.
    const auto bytesPerSample = (bitsPerSample + 7) / 8;
    const auto dataSize = static_cast<juce::uint32> (frames) * channels * bytesPerSample;

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RIFF", 4);
    // The RIFF size counts "WAVE" (4 bytes), the format chunk (8 + 16) and the data chunk's header
    // (8), plus the samples.
    putLittle (out, 36 + dataSize, 4);
    out.write ("WAVEfmt ", 8);
    putLittle (out, 16, 4);
    putLittle (out, static_cast<juce::uint32> (format), 2);
    putLittle (out, channels, 2);
    putLittle (out, 44100, 4);
    // Byte rate and block alignment follow from the other fields: 44100 * 2 * 2 = 176400 for
    // stereo 16-bit.
    putLittle (out, 44100 * channels * bytesPerSample, 4);
    putLittle (out, channels * bytesPerSample, 2);
    putLittle (out, bitsPerSample, 2);
    out.write ("data", 4);
    putLittle (out, dataSize, 4);

    for (juce::uint32 i = 0; i < static_cast<juce::uint32> (frames) * channels; ++i)
    {
        // Float samples are 0.0004 times the pattern, from 0.04 to about 0.84, written as their
        // 32-bit pattern.
        if (format == 3)
        {
            const float value = 0.0004f * static_cast<float> (patternSample (static_cast<int> (i)));
            juce::uint32 bits;
            std::memcpy (&bits, &value, 4);
            putLittle (out, bits, 4);
        }
        else
        {
            // Integer samples take bytesPerSample bytes; past four bytes the rest are 0, so a
            // 48-bit sample holds the pattern in its low bytes.
            putLittle (out, patternSample (static_cast<int> (i)), static_cast<int> (bytesPerSample));
        }
    }

    out.flush();
    return block;
}

// An AIFF file of big-endian PCM at 44.1 kHz: channels at 20, frames at 22, bits at 26,
// the sound chunk's size at 42.
juce::MemoryBlock makeAiff (juce::uint32 channels, juce::uint32 bitsPerSample, int frames, bool withSoundChunk = true)
{
    // Built like makeWav, but big-endian, and the FORM size below counts "AIFF" (4), COMM (8 + 18)
    // and, with a sound chunk, SSND's header, offset and block size (16), plus the samples.
    const auto bytesPerSample = (bitsPerSample + 7) / 8;
    const auto dataSize = static_cast<juce::uint32> (frames) * channels * bytesPerSample;
    const juce::uint8 rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("FORM", 4);
    putBig (out, 4 + 26 + (withSoundChunk ? 16 + dataSize : 0), 4);
    out.write ("AIFFCOMM", 8);
    putBig (out, 18, 4);
    putBig (out, channels, 2);
    // The frame count sits in COMM itself, so a header without SSND still claims frames.
    putBig (out, static_cast<juce::uint32> (frames), 4);
    putBig (out, bitsPerSample, 2);
    out.write (rate44100, sizeof (rate44100));

    if (withSoundChunk)
    {
        out.write ("SSND", 4);
        putBig (out, 8 + dataSize, 4);
        // Offset and block size are both 0, so the samples start right after them.
        putBig (out, 0, 4);
        putBig (out, 0, 4);

        for (juce::uint32 i = 0; i < static_cast<juce::uint32> (frames) * channels; ++i)
            putBig (out, patternSample (static_cast<int> (i)), static_cast<int> (bytesPerSample));
    }

    out.flush();
    return block;
}

// A RIFF or IFF file of the given chunks, each followed by a pad byte when its body is odd.
// A chunk's size field may claim other than its body, as a damaged file's does.
struct Chunk
{
    // Four characters, written without their terminator.
    const char* id;
    juce::MemoryBlock body;
    // Read only when claimsBody is false.
    juce::uint32 claimedSize = 0;
    // True writes the body's real size into the size field.
    bool claimsBody = true;
};

// A chunk whose size field tells the truth.
Chunk chunk (const char* id, juce::MemoryBlock body)
{
    return { id, std::move (body) };
}

// A chunk whose size field says claimedSize, while only its actual body is written.
Chunk claimingChunk (const char* id, juce::MemoryBlock body, juce::uint32 claimedSize)
{
    return { id, std::move (body), claimedSize, false };
}

juce::MemoryBlock makeChunked (const char* container, const char* type, const std::vector<Chunk>& chunks, bool bigEndian)
{
    const auto put = [bigEndian] (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        if (bigEndian)
            putBig (out, value, 4);
        else
            putLittle (out, value, 4);
    };

    juce::MemoryBlock body;
    juce::MemoryOutputStream chunksOut (body, false);
    // The container's body starts with its four-character form type.
    chunksOut.write (type, 4);

    for (const auto& c : chunks)
    {
        chunksOut.write (c.id, 4);
        put (chunksOut, c.claimsBody ? static_cast<juce::uint32> (c.body.getSize()) : c.claimedSize);
        chunksOut.write (c.body.getData(), c.body.getSize());

        // The pad byte keeps every chunk at an even offset and is not counted in the size field.
        if ((c.body.getSize() & 1) != 0)
            chunksOut.writeByte (0);
    }

    chunksOut.flush();
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write (container, 4);
    // The container size counts everything after its own 8-byte header, pads included.
    put (out, static_cast<juce::uint32> (body.getSize()));
    out.write (body.getData(), body.getSize());
    out.flush();
    return block;
}

// A PCM (tag 1) format body at 44.1 kHz, 16 bytes long; frameBytes is the block alignment, 4 for
// stereo 16-bit.
juce::MemoryBlock wavFormatBody (juce::uint32 channels, juce::uint32 bitsPerSample)
{
    const auto frameBytes = channels * ((bitsPerSample + 7) / 8);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    putLittle (out, 1, 2);
    putLittle (out, channels, 2);
    putLittle (out, 44100, 4);
    putLittle (out, 44100 * frameBytes, 4);
    putLittle (out, frameBytes, 2);
    putLittle (out, bitsPerSample, 2);
    out.flush();
    return block;
}

// Pattern samples of the given width, in either byte order.
juce::MemoryBlock samples (int count, int bytesPerSample, bool bigEndian)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);

    for (int i = 0; i < count; ++i)
    {
        if (bigEndian)
            putBig (out, patternSample (i), bytesPerSample);
        else
            putLittle (out, patternSample (i), bytesPerSample);
    }

    out.flush();
    return block;
}

// A stereo 16-bit WAV with the given chunks between its format and data chunks.
juce::MemoryBlock wavWithChunksBeforeData (std::vector<Chunk> between, int frames = 4)
{
    // The format chunk first, then the given chunks, then frames * 2 little-endian 16-bit samples.
    std::vector<Chunk> chunks { chunk ("fmt ", wavFormatBody (2, 16)) };
    chunks.insert (chunks.end(), between.begin(), between.end());
    chunks.push_back (chunk ("data", samples (frames * 2, 2, false)));
    return makeChunked ("RIFF", "WAVE", chunks, false);
}

// COMM's 18-byte body: channels, frames, bits and the same ten rate bytes makeAiff writes.
juce::MemoryBlock aiffCommonBody (juce::uint32 channels, juce::uint32 frames, juce::uint32 bitsPerSample)
{
    const juce::uint8 rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    putBig (out, channels, 2);
    putBig (out, frames, 4);
    putBig (out, bitsPerSample, 2);
    out.write (rate44100, sizeof (rate44100));
    out.flush();
    return block;
}

// SSND's body: the offset, a block size of 0, then offset filler bytes of 0x55 for a reader to
// skip, then the samples.
juce::MemoryBlock aiffSoundBody (juce::uint32 offset, const juce::MemoryBlock& sampleBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    putBig (out, offset, 4);
    putBig (out, 0, 4);
    out.writeRepeatedByte (0x55, offset);
    out.write (sampleBytes.getData(), sampleBytes.getSize());
    out.flush();
    return block;
}

// A stereo 16-bit AIFF of 4 frames with the given chunks between its COMM and SSND chunks.
juce::MemoryBlock aiffWithChunksBeforeSound (std::vector<Chunk> between)
{
    // 4 stereo 16-bit frames are the 8 big-endian samples in SSND.
    std::vector<Chunk> chunks { chunk ("COMM", aiffCommonBody (2, 4, 16)) };
    chunks.insert (chunks.end(), between.begin(), between.end());
    chunks.push_back (chunk ("SSND", aiffSoundBody (0, samples (8, 2, true))));
    return makeChunked ("FORM", "AIFF", chunks, true);
}

// Keeps each value's low byte, so 0xff and -1 give the same byte.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (const auto value : values)
    {
        const auto byte = static_cast<char> (value);
        block.append (&byte, 1);
    }

    return block;
}

// The STREAMINFO block starts after "fLaC" and its 4-byte block header.
constexpr size_t streamInfo = 8;

void expectFlacHeader (const juce::MemoryBlock& flac)
{
    // Needs at least 42 bytes (the marker, a block header and 34 bytes of STREAMINFO), and the
    // first block's type, the low 7 bits of byte 4, must be 0.
    if (flac.getSize() < streamInfo + 34 || std::memcmp (flac.getData(), "fLaC", 4) != 0
        || (static_cast<juce::uint8> (flac[4]) & 0x7f) != 0)
        throw std::runtime_error ("not a FLAC stream that starts with its STREAMINFO block");
}

juce::MemoryBlock slice (const juce::MemoryBlock& bytes, size_t from, size_t to)
{
    // Copies bytes [from, to).
    return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + from, to - from);
}

CraftedAudioFile patchedWav (juce::String description, juce::uint32 channels, juce::uint32 bits, int format, int frames,
                             juce::String refusal)
{
    // Built straight from makeWav with the values passed in.
    return { std::move (description), "crafted.wav", makeWav (channels, bits, format, frames), std::move (refusal) };
}
}

juce::File CraftedAudioFile::writeInto (const juce::File& folder) const
{
    // The description made legal as a file name and cut to 40 characters, with fileName's
    // extension including its dot. A free variant is chosen when the folder already has a file of
    // that name.
    auto file = folder.getNonexistentChildFile (juce::File::createLegalFileName (description).substring (0, 40),
                                                fileName.fromLastOccurrenceOf (".", true, false), false);
    // The framework deletes a file that is given no bytes.
    if (bytes.isEmpty())
        file.create();
    else
        file.replaceWithData (bytes.getData(), bytes.getSize());

    // When sparseSize exceeds the bytes written, truncate extends the file to that size, and the
    // added bytes read as zeros.
    if (sparseSize > static_cast<juce::int64> (bytes.getSize())
        && ::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (sparseSize)) != 0)
        throw std::runtime_error ("could not extend the file");

    return file;
}

// A sawtooth in steps of 4/32768, from -0.75 up to just under 0.75, wrapping every 12288 samples;
// channel 1 is its negative. Every value is a multiple of 1/8192, so 16-bit samples hold it
// exactly.
juce::AudioBuffer<float> makeSteppedRamp (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = static_cast<float> ((i * 4) % 49152 - 24576) / 32768.0f;

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, c == 1 ? -value : value);
    }

    return buffer;
}

// Constant over each run of 4096 samples: 0.05 for samples 0 to 4095, 0.10 for the next run, up to
// 0.35, then back to 0.05 after seven runs. Channel 1 is negated.
juce::AudioBuffer<float> makeBlockSteps (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = 0.05f * static_cast<float> ((i / 4096) % 7 + 1);

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, c == 1 ? -value : value);
    }

    return buffer;
}

juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock block;
    juce::FlacAudioFormat format;
    // The writer takes over the stream, so the stream is deleted here only when no writer was
    // made.
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bitsPerSample,
                                {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        throw std::runtime_error ("JUCE's FLAC writer refused the buffer");
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset(); // finishes the stream and writes its header
    return block;
}

// Runs libFLAC's stream decoder over the bytes in memory. It records the decode position after the
// metadata, where the first frame starts, and after each decoded frame, where the next one starts.
// A stream that fails to initialise or to read its metadata gives an empty list.
std::vector<size_t> findFlacFrames (const juce::MemoryBlock& flac)
{
    struct Source
    {
        // A reference to the bytes, not a copy; they outlive the decoder within this call.
        const juce::MemoryBlock& bytes;
        size_t position = 0;
    };

    Source source { flac };
    auto* decoder = FLAC__stream_decoder_new();

    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& s = *static_cast<Source*> (data);
        // Copies at most what is left; once nothing is left, the decoder is told the stream has
        // ended.
        const auto count = std::min (*bytes, s.bytes.getSize() - s.position);
        std::memcpy (buffer, static_cast<const char*> (s.bytes.getData()) + s.position, count);
        s.position += count;
        *bytes = count;
        return count > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto seek = [] (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        auto& s = *static_cast<Source*> (data);
        // A seek past the end lands at the end.
        s.position = std::min (static_cast<size_t> (offset), s.bytes.getSize());
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    };
    const auto tell = [] (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = static_cast<Source*> (data)->position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    const auto length = [] (const FLAC__StreamDecoder*, FLAC__uint64* size, void* data)
    {
        *size = static_cast<Source*> (data)->bytes.getSize();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    };
    const auto atEnd = [] (const FLAC__StreamDecoder*, void* data) -> FLAC__bool
    {
        auto& s = *static_cast<Source*> (data);
        return s.position >= s.bytes.getSize();
    };
    // Decoded samples are discarded, since only the positions matter.
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    std::vector<size_t> offsets;
    FLAC__uint64 position = 0;

    // No metadata callback is given; Source reaches every callback as client data.
    if (FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, atEnd, write, nullptr, error, &source)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK
        && FLAC__stream_decoder_process_until_end_of_metadata (decoder)
        && FLAC__stream_decoder_get_decode_position (decoder, &position))
    {
        offsets.push_back (static_cast<size_t> (position));

        // Stops when a frame fails, when the stream has ended, or when the position cannot be
        // told.
        while (FLAC__stream_decoder_process_single (decoder)
               && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM
               && FLAC__stream_decoder_get_decode_position (decoder, &position))
            offsets.push_back (static_cast<size_t> (position));
    }

    // The decoder is deleted on every path, whether or not initialisation succeeded.
    FLAC__stream_decoder_delete (decoder);
    return offsets;
}

void setFlacChannels (juce::MemoryBlock& flac, unsigned int channels)
{
    expectFlacHeader (flac);
    // STREAMINFO byte 12 holds the low 4 bits of the sample rate, then 3 bits of channels minus 1,
    // then the top bit of bits per sample minus 1. Setting 8 channels writes 7 into bits 1 to 3.
    auto& byte = flac[streamInfo + 12];
    byte = static_cast<char> ((static_cast<juce::uint8> (byte) & ~0x0e) | (((channels - 1) & 7) << 1));
}

void setFlacBitsPerSample (juce::MemoryBlock& flac, unsigned int bitsPerSample)
{
    expectFlacHeader (flac);
    // Stored minus 1 in 5 bits: the top bit goes in bit 0 of byte 12, the other four in the high
    // half of byte 13. 32 bits store 31, which sets that bit and the nibble 0xf; 3 bits store 2.
    const auto stored = (bitsPerSample - 1) & 0x1f;
    auto& high = flac[streamInfo + 12];
    auto& low = flac[streamInfo + 13];
    high = static_cast<char> ((static_cast<juce::uint8> (high) & ~0x01) | (stored >> 4));
    low = static_cast<char> ((static_cast<juce::uint8> (low) & 0x0f) | ((stored & 0x0f) << 4));
}

void setFlacLength (juce::MemoryBlock& flac, juce::uint64 totalSamples)
{
    expectFlacHeader (flac);
    auto& top = flac[streamInfo + 13];
    // The 36-bit sample count keeps its top 4 bits in the low half of byte 13 and the rest in
    // bytes 14 to 17. 0 means the length is unknown, and 0xfffffffff is the largest count.
    top = static_cast<char> ((static_cast<juce::uint8> (top) & 0xf0) | ((totalSamples >> 32) & 0x0f));
    patchBig (flac, streamInfo + 14, static_cast<juce::uint32> (totalSamples & 0xffffffff), 4);
}

void setFlacBlockSizes (juce::MemoryBlock& flac, unsigned int blockSize)
{
    expectFlacHeader (flac);
    // Sets both the minimum and the maximum block size, the first two 16-bit fields of STREAMINFO.
    patchBig (flac, streamInfo, blockSize, 2);
    patchBig (flac, streamInfo + 2, blockSize, 2);
}

juce::MemoryBlock makeFlacTurningMono (const juce::AudioBuffer<float>& stereo, int bitsPerSample, int firstMonoFrame)
{
    // The left channel alone, encoded with the same settings, so that its frames line up in number
    // with the stereo ones.
    juce::AudioBuffer<float> left (1, stereo.getNumSamples());
    left.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    const auto stereoBytes = encodeFlac (stereo, 44100.0, bitsPerSample);
    const auto mono = encodeFlac (left, 44100.0, bitsPerSample);
    const auto stereoFrames = findFlacFrames (stereoBytes);
    const auto monoFrames = findFlacFrames (mono);
    const auto first = static_cast<size_t> (firstMonoFrame);

    // Needs at least one stereo frame before the splice and an entry after it, and both encodings
    // must have the same number of entries.
    if (first < 1 || first + 1 >= stereoFrames.size() || monoFrames.size() != stereoFrames.size())
        throw std::runtime_error ("the signal must take more frames");

    // Fixed-size blocks carry their frame number, so the mono frames follow on seamlessly.
    auto spliced = slice (stereoBytes, 0, stereoFrames[first]);
    // The mono stream from frame first on; the stereo STREAMINFO stays, so the header still claims
    // 2 channels.
    spliced.append (static_cast<const char*> (mono.getData()) + monoFrames[first], mono.getSize() - monoFrames[first]);
    return spliced;
}

juce::MemoryBlock addFlacSeekTable (const juce::MemoryBlock& flac, juce::uint64 offsetShift)
{
    expectFlacHeader (flac);
    const auto frames = findFlacFrames (flac);
    // The seek table goes straight after STREAMINFO, at byte 42.
    constexpr size_t afterStreamInfo = streamInfo + 34;
    constexpr juce::uint32 blockSize = 4096;
    // One seek point for each entry of findFlacFrames except the last.
    const auto numPoints = static_cast<juce::uint32> (frames.size() - 1);
    // STREAMINFO's last-block flag moves to the table, so the table is last exactly when
    // STREAMINFO was.
    const auto last = static_cast<juce::uint8> (flac[4]) & 0x80;

    juce::MemoryBlock table;
    juce::MemoryOutputStream out (table, false);
    // Block type 3, then a 3-byte length of 18 bytes per point.
    out.writeByte (static_cast<char> (last | 3));
    putBig (out, numPoints * 18, 3);

    for (juce::uint32 i = 0; i < numPoints; ++i)
    {
        // Offsets count from the first frame; offsetShift pushes each point that many bytes
        // further.
        const auto offset = static_cast<juce::uint64> (frames[i] - frames[0]) + offsetShift;
        // A 64-bit sample number, i * 4096, written as a zero top half and a 32-bit low half; then
        // the 64-bit offset and 4096 samples per frame, whatever the stream's frames hold.
        putBig (out, 0, 4);
        putBig (out, i * blockSize, 4);
        putBig (out, static_cast<juce::uint32> (offset >> 32), 4);
        putBig (out, static_cast<juce::uint32> (offset & 0xffffffff), 4);
        putBig (out, blockSize, 2);
    }

    out.flush();
    auto result = slice (flac, 0, afterStreamInfo);
    // STREAMINFO's last-block flag is cleared, since the table now follows it.
    result[4] = static_cast<char> (static_cast<juce::uint8> (result[4]) & 0x7f);
    result.append (table.getData(), table.getSize());
    result.append (static_cast<const char*> (flac.getData()) + afterStreamInfo, flac.getSize() - afterStreamInfo);
    return result;
}

juce::MemoryBlock makeMp3 (int numFrames, juce::uint32 xingFrameCount, int sampleRate)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);

    // The Xing frame comes first and is not counted in numFrames.
    if (xingFrameCount > 0)
    {
        // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono: 417 bytes, the tag after 17 bytes of
        // side information.
        const juce::uint8 header[] = { 0xff, 0xfb, 0x90, 0xc0 };
        out.write (header, sizeof (header));
        out.writeRepeatedByte (0, 17);
        out.write ("Xing", 4);
        putBig (out, 1, 4); // the frame count alone
        putBig (out, xingFrameCount, 4);
        // Fills the frame to 417 bytes after the 33 written so far.
        out.writeRepeatedByte (0, 417 - 33);
    }

    // Packs bits most significant first; up to 7 bits wait in pending until a byte is full.
    struct Bits
    {
        juce::MemoryOutputStream& out;
        juce::uint32 pending = 0;
        int count = 0;

        void put (juce::uint32 value, int bits)
        {
            for (int i = bits; --i >= 0;)
            {
                pending = (pending << 1) | ((value >> i) & 1);

                if (++count == 8)
                {
                    out.writeByte (static_cast<char> (pending));
                    pending = 0;
                    count = 0;
                }
            }
        }
    };

    // 12 slots of 4 bytes for each 32 bits of the rate: 136 bytes at 44.1 kHz, 128 at 48.
    const int frameBytes = 12 * 128000 / sampleRate * 4;
    // Any rate other than 48 or 32 kHz gets index 0; at 32 kHz, frameBytes is 12 * 4 * 4 = 192.
    const int rateIndex = sampleRate == 48000 ? 1 : sampleRate == 32000 ? 2 : 0;
    constexpr int bands = 6;
    constexpr juce::uint32 allocation = 3; // 4-bit samples

    for (int f = 0; f < numFrames; ++f)
    {
        const auto start = out.getPosition();
        // A fresh header for each frame, with the rate index in bits 2 and 3 of its third byte.
        const juce::uint8 header[] = { 0xff, 0xff, static_cast<juce::uint8> (0x40 | rateIndex << 2), 0xc0 };
        out.write (header, sizeof (header));
        Bits bits { out };

        // A 4-bit allocation for each of the 32 bands: 3 for the first six, 0 for the rest, 16
        // bytes in all.
        for (int band = 0; band < 32; ++band)
            bits.put (band < bands ? allocation : 0, 4);

        // A 6-bit scale factor for each allocated band, varying with the frame number modulo 3.
        for (int band = 0; band < bands; ++band)
            bits.put (static_cast<juce::uint32> (8 + band + f % 3), 6);

        // 12 rounds of one 4-bit code per allocated band, with values 0 to 14 changing with frame,
        // round and band.
        for (int i = 0; i < 12; ++i)
            for (int band = 0; band < bands; ++band)
                bits.put (static_cast<juce::uint32> ((f * 7 + i * 5 + band * 3) % 15), 4);

        // 128 + 36 + 288 = 452 bits fill 56 bytes and 4 bits; the last byte is padded with zeros,
        // so the body takes 57 bytes after the 4-byte header.
        if (bits.count > 0)
            bits.put (0, 8 - bits.count);

        // Zeros up to frameBytes: 136 - 61 = 75 bytes at 44.1 kHz.
        out.writeRepeatedByte (0, static_cast<size_t> (frameBytes - (out.getPosition() - start)));
    }

    out.flush();
    return block;
}

juce::MemoryBlock encodeOgg (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::MemoryBlock block;
    juce::OggVorbisAudioFormat format;
    auto* stream = new juce::MemoryOutputStream (block, false);
    // 16 bits at quality index 0; the stream's ownership is handled as in encodeFlac.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), 16, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        throw std::runtime_error ("JUCE's Ogg Vorbis writer refused the buffer");
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset(); // writes the last page
    return block;
}

namespace
{
// An Ogg page holding one whole packet of at most 254 bytes.
juce::MemoryBlock makeOggPage (bool beginsStream, juce::uint32 serial, juce::uint32 sequence, const juce::MemoryBlock& packet)
{
    // A packet of 255 bytes or more would need a second lacing value.
    if (packet.getSize() > 254)
        throw std::runtime_error ("the packet takes more than one segment");

    juce::MemoryBlock page;
    juce::MemoryOutputStream out (page, false);
    out.write ("OggS", 4);
    // Version 0, then the header-type flags, where 2 marks a page that begins its stream.
    out.writeByte (0);
    out.writeByte (beginsStream ? 2 : 0);
    // Granule position 0, then the serial, the page number, and a checksum of 0 until sealPage is
    // called.
    putLittle (out, 0, 8);
    putLittle (out, serial, 4);
    putLittle (out, sequence, 4);
    putLittle (out, 0, 4);
    // One segment, whose lacing value is the packet's size, making a 28-byte header in all.
    out.writeByte (1);
    out.writeByte (static_cast<char> (packet.getSize()));
    out.write (packet.getData(), packet.getSize());
    out.flush();
    ogg_streams::sealPage (page, 0);
    return page;
}
}

void setOggSampleRate (juce::MemoryBlock& ogg, juce::uint32 sampleRate)
{
    // The first page holds the identification header alone: a lacing value, then "\x01vorbis",
    // the version (4 bytes) and the channel count (1) before the rate.
    if (ogg.getSize() < 28 + 16 || static_cast<juce::uint8> (ogg[26]) != 1
        || std::memcmp (static_cast<const char*> (ogg.getData()) + 28, "\x01vorbis", 7) != 0)
        throw std::runtime_error ("not an Ogg Vorbis stream that starts with its identification header");

    // The rate sits after the 7 marker bytes, a 4-byte version and the channel byte, at 28 + 12.
    // The page's checksum covers it, so the page is sealed again.
    patchLittle (ogg, 28 + 12, sampleRate, 4);
    ogg_streams::sealPage (ogg, 0);
}

namespace
{
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock block;

    for (const auto& part : parts)
        block.append (part.getData(), part.getSize());

    return block;
}

juce::MemoryBlock textBytes (const char* text, size_t size)
{
    return juce::MemoryBlock (text, size);
}

// A WAV format chunk's body of any format tag, with extra bytes (ADPCM's coefficients, ...).
juce::MemoryBlock wavFormatBodyOf (juce::uint32 tag, juce::uint32 channels, juce::uint32 bitsPerSample,
                                   int extraBytes = 0)
{
    // Block alignment is at least 1, since 4-bit mono would otherwise give 0 bytes; the rate is
    // 8000 Hz.
    const auto frameBytes = juce::jmax (1u, channels * bitsPerSample / 8);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    putLittle (out, tag, 2);
    putLittle (out, channels, 2);
    putLittle (out, 8000, 4);
    putLittle (out, 8000 * frameBytes, 4);
    putLittle (out, frameBytes, 2);
    putLittle (out, bitsPerSample, 2);

    // Extra bytes follow a 2-byte count of them and are filled with 0x07.
    if (extraBytes > 0)
    {
        putLittle (out, static_cast<juce::uint32> (extraBytes), 2);
        out.writeRepeatedByte (0x07, static_cast<size_t> (extraBytes));
    }

    out.flush();
    return block;
}

juce::MemoryBlock ds64Body (juce::uint64 dataBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Each 64-bit size is written as a low then a high 32-bit half. The RIFF size claims dataBytes
    // + 100, and the data size and sample count claim dataBytes; the last field, a table length,
    // is 0.
    putLittle (out, static_cast<juce::uint32> (dataBytes + 100), 4);
    putLittle (out, 0, 4);
    putLittle (out, static_cast<juce::uint32> (dataBytes), 4);
    putLittle (out, 0, 4);
    putLittle (out, static_cast<juce::uint32> (dataBytes), 4);
    putLittle (out, 0, 4);
    putLittle (out, 0, 4);
    out.flush();
    return block;
}

// An AIFF-C file of 100 frames with the given compression type.
juce::MemoryBlock makeAifc (const char* compressionType, juce::uint32 bitsPerSample)
{
    // AIFF-C's COMM is the plain body, then the four-character compression type and a name.
    auto common = aiffCommonBody (1, 100, bitsPerSample);
    common.append (compressionType, 4);
    common.append ("\x00\x00", 2); // an empty compression name, padded
    // Samples of bitsPerSample / 8 bytes, at least 1, big-endian.
    const auto sampleBytes = samples (100, static_cast<int> (juce::jmax (1u, bitsPerSample / 8)), true);
    return makeChunked ("FORM", "AIFC", { chunk ("FVER", bytesOf ({ 0xa2, 0x80, 0x51, 0x40 })), chunk ("COMM", common),
                                          chunk ("SSND", aiffSoundBody (0, sampleBytes)) }, true);
}

}

// Puts an ID3v2.3 tag in front of after: a 10-byte header, one 15-byte TIT2 frame and zero
// padding, so the tag's body is bodyBytes long. bodyBytes must be at least 15.
juce::MemoryBlock withId3Tag (const juce::MemoryBlock& after, juce::uint32 bodyBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("ID3", 3);
    out.writeByte (3);
    out.writeByte (0);
    out.writeByte (0);

    // The size goes in four bytes of 7 bits each, most significant first: 100 gives 00 00 00 64,
    // and 200 gives 00 00 01 48.
    for (int shift = 21; shift >= 0; shift -= 7)
        out.writeByte (static_cast<char> ((bodyBytes >> shift) & 0x7f));

    out.write ("TIT2", 4);
    // The frame's size, 5, and flags, 0, then its 5-byte text.
    putBig (out, 5, 4);
    putBig (out, 0, 2);
    out.write ("\x00kick", 5);
    out.writeRepeatedByte (0, bodyBytes - 15);
    out.write (after.getData(), after.getSize());
    out.flush();
    return block;
}

namespace
{
juce::MemoryBlock packetOf (const char* head, size_t headBytes, size_t totalBytes)
{
    // A zero-filled packet of totalBytes that starts with the head's bytes; headBytes must not
    // exceed totalBytes.
    juce::MemoryBlock packet (totalBytes, true);
    packet.copyFrom (head, 0, headBytes);
    return packet;
}

// An Ogg stream whose first packet is the given codec's header, then one more page of it.
juce::MemoryBlock makeOggOf (const char* head, size_t headBytes, size_t packetBytes, bool skeletonFirst = false)
{
    juce::MemoryBlock block;

    // A Skeleton page of serial 7 comes first: its 28 header bytes plus a 64-byte packet.
    if (skeletonFirst)
        block.append (makeOggPage (true, 7, 0, packetOf ("fishead\0\x03\x00\x00\x00", 12, 64)).getData(),
                      28 + 64);

    const auto first = makeOggPage (true, 1, 0, packetOf (head, headBytes, packetBytes));
    // A second page of the same stream, sequence 1, with a 40-byte packet.
    const auto second = makeOggPage (false, 1, 1, packetOf ("\x03tags", 5, 40));
    block.append (first.getData(), first.getSize());
    block.append (second.getData(), second.getSize());
    return block;
}

// Files this reader does not take as audio. Other codings and containers are refused as
// unsupported, and non-audio bytes under audio names as unreadable. A few more are read as a
// different format than their name says.
void addFilesOfOtherKinds (std::vector<CraftedAudioFile>& files)
{
    const juce::String unsupported ("unsupported sample format");
    const juce::String unreadable ("could not read this file");

    // Sample codings we do not read, in the containers we do.
    const auto wavOf = [] (const char* container, juce::MemoryBlock format)
    {
        // 200 one-byte samples after the format body; an RF64 container gets a ds64 chunk first.
        std::vector<Chunk> chunks;

        if (juce::String (container) == "RF64")
            chunks.push_back (chunk ("ds64", ds64Body (200)));

        chunks.push_back (chunk ("fmt ", std::move (format)));
        chunks.push_back (chunk ("data", samples (200, 1, false)));
        return makeChunked (container, "WAVE", chunks, false);
    };

    files.push_back ({ "WAV of A-law samples", "alaw.wav", wavOf ("RIFF", wavFormatBodyOf (6, 1, 8)), unsupported });
    files.push_back ({ "WAV of mu-law samples", "ulaw.wav", wavOf ("RIFF", wavFormatBodyOf (7, 1, 8)), unsupported });
    files.push_back ({ "RF64 of A-law samples", "alaw.wav", wavOf ("RF64", wavFormatBodyOf (6, 1, 8)), unsupported });
    files.push_back ({ "WAV of MS-ADPCM", "adpcm.wav", wavOf ("RIFF", wavFormatBodyOf (2, 1, 4, 32)), unsupported });
    files.push_back ({ "WAV of 64-bit floats", "double.wav", wavOf ("RIFF", wavFormatBodyOf (3, 1, 64)), unsupported });
    files.push_back ({ "WAV of 48-bit integers", "wide.wav", wavOf ("RIFF", wavFormatBodyOf (1, 1, 48)), unsupported });

    // Six compression types; fl64 is given 64 bits and the others 24.
    for (const auto* type : { "alaw", "ulaw", "fl64", "23ni", "42n1", "ima4" })
        files.push_back ({ juce::String ("AIFF-C of ") + type, "aifc.aiff",
                           makeAifc (type, juce::String (type) == "fl64" ? 64 : 24), unsupported });

    // Containers we do not read.
    const auto pcm = wavFormatBodyOf (1, 1, 16);
    // Chunk sizes and samples are big-endian here.
    files.push_back ({ "RIFX, big-endian WAV", "rifx.wav",
                       makeChunked ("RIFX", "WAVE", { chunk ("fmt ", pcm), chunk ("data", samples (100, 2, true)) }, true),
                       unsupported });
    files.push_back ({ "BW64", "bw64.wav",
                       makeChunked ("BW64", "WAVE", { chunk ("ds64", ds64Body (200)), chunk ("fmt ", pcm),
                                                      chunk ("data", samples (100, 2, false)) }, false),
                       unsupported });
    {
        // Sony Wave64: chunks named by GUIDs, sizes of 64 bits that count their headers.
        const juce::uint8 riffGuid[] = { 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0, 0 };
        const juce::uint8 waveGuid[] = { 'w', 'a', 'v', 'e', 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
        const juce::uint8 fmtGuid[] = { 'f', 'm', 't', ' ', 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
        const juce::uint8 dataGuid[] = { 'd', 'a', 't', 'a', 0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
        juce::MemoryBlock w64;
        juce::MemoryOutputStream out (w64, false);
        out.write (riffGuid, 16);
        putLittle (out, 40 + 16 + 40 + 24 + 200, 4);
        putLittle (out, 0, 4);
        out.write (waveGuid, 16);
        out.write (fmtGuid, 16);
        // The format chunk's 40 is its 24-byte header (GUID and size) plus the 16-byte format
        // body.
        putLittle (out, 40, 4);
        putLittle (out, 0, 4);
        out.write (pcm.getData(), pcm.getSize());
        out.write (dataGuid, 16);
        // The data chunk's 24-byte header plus its 200 bytes.
        putLittle (out, 24 + 200, 4);
        putLittle (out, 0, 4);
        out.writeRepeatedByte (0x11, 200);
        out.flush();
        files.push_back ({ "Wave64", "w64.wav", w64, unsupported });
    }
    {
        // Apple's CAF: a description chunk of linear PCM, then the data.
        juce::MemoryBlock caf;
        juce::MemoryOutputStream out (caf, false);
        out.write ("caff", 4);
        putBig (out, 0x00010000, 4);
        out.write ("desc", 4);
        putBig (out, 0, 4);
        putBig (out, 32, 4);
        putBig (out, 0x40e58880, 4); // 44,100 as a double
        putBig (out, 0, 4);
        out.write ("lpcm", 4);
        putBig (out, 2, 4);
        putBig (out, 2, 4);
        putBig (out, 1, 4);
        putBig (out, 1, 4);
        putBig (out, 16, 4);
        out.write ("data", 4);
        putBig (out, 0, 4);
        // The data chunk's 64-bit size, 204: a 4-byte edit count of 0, then 200 bytes of samples.
        putBig (out, 204, 4);
        putBig (out, 0, 4);
        out.writeRepeatedByte (0x22, 200);
        out.flush();
        files.push_back ({ "CAF", "caf.aiff", caf, unsupported });
    }
    // A WAV and an AIFF behind a tag are refused as unsupported, while FLAC and MP3 behind tags
    // are read further down.
    files.push_back ({ "WAV behind an ID3v2 tag", "tagged.wav", withId3Tag (makeWav (1, 16, 1, 100)), unsupported });
    files.push_back ({ "AIFF behind an ID3v2 tag", "tagged.aiff", withId3Tag (makeAiff (1, 16, 100)), unsupported });

    // Ogg streams of codecs we do not read: their first packets' heads.
    files.push_back ({ "Ogg Opus", "opus.ogg", makeOggOf ("OpusHead\x01\x01\x38\x01\x80\xbb", 14, 19), unsupported });
    files.push_back ({ "Ogg FLAC", "flac.ogg", makeOggOf ("\x7f" "FLAC\x01\x00\x00\x01" "fLaC", 13, 51), unsupported });
    files.push_back ({ "Ogg Speex", "speex.ogg", makeOggOf ("Speex   1.2", 11, 80), unsupported });
    files.push_back ({ "Ogg Skeleton, then Opus", "skeleton.ogg",
                       makeOggOf ("OpusHead\x01\x01\x38\x01\x80\xbb", 14, 19, true), unsupported });

    // Bytes that are no audio at all, under audio names.
    {
        juce::MemoryBlock elf;
        juce::MemoryOutputStream out (elf, false);
        // A program's first bytes, then 100 changing words, with no audio anywhere.
        out.write ("\x7f" "ELF\x02\x01\x01\x00", 8);
        out.writeRepeatedByte (0, 8);
        putLittle (out, 0x003e0003, 4);

        for (int i = 0; i < 100; ++i)
            putLittle (out, static_cast<juce::uint32> (0x48c7c0ffu + 0x01010101u * static_cast<juce::uint32> (i)), 4);

        out.flush();
        files.push_back ({ "a program named .wav", "program.wav", elf, unreadable });
    }
    {
        // The inner scope ends the gzip stream, so its last bytes are written before the block is
        // used.
        juce::MemoryBlock gzip;
        {
            juce::MemoryOutputStream out (gzip, false);
            juce::GZIPCompressorOutputStream zipped (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
            zipped.writeText (juce::String::repeatedString ("some text that is not audio ", 30), false, false, nullptr);
        }
        files.push_back ({ "gzip data named .ogg", "data.ogg", gzip, unreadable });
    }
    // 33 bytes of an image header, then 300 bytes of pattern samples.
    files.push_back ({ "a PNG image named .mp3", "icon.mp3",
                       joined ({ textBytes ("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06"
                                            "\x00\x00\x00\x1f\xf3\xff" "a", 33),
                                 samples (150, 2, true) }),
                       unreadable });
    // Text containing the same four bytes that begin makeMp3's Xing frame.
    files.push_back ({ "text named .mp3", "notes.mp3",
                       textBytes ("\xff\xfb this is a note, not a sound \xff\xfb\x90\xc0 at all", 42), unreadable });
    files.push_back ({ "an ID3v2 tag, then text", "tagged.mp3", withId3Tag (textBytes ("just words here", 15)), unreadable });
    {
        // The tag's size claims 256 MB in a file of a few hundred bytes.
        auto tag = withId3Tag (makeMp3 (3));
        // Overwrites the four size bytes after the tag's first six bytes.
        patchBig (tag, 6, 0x7f7f7f7f, 4);
        files.push_back ({ "an ID3v2 tag claiming more than the file", "claims.mp3", tag, unreadable });
    }

    // MP3 frames: three headers in a row, each where the previous frame's length puts it.
    files.push_back ({ "one MPEG frame", "one.mp3", makeMp3 (1), unreadable });
    files.push_back ({ "two MPEG frames", "two.mp3", makeMp3 (2), unreadable });
    {
        // 160 kbit/s in the second header: the third is not where that frame would end.
        auto mp3 = makeMp3 (3);
        // Byte 2 of the second frame's header; frames are 136 bytes apart at 44.1 kHz.
        mp3[136 + 2] = static_cast<char> (0x50);
        files.push_back ({ "three MPEG frames, the second header's length wrong", "moved.mp3", mp3, unreadable });
    }
    {
        // Free-format bit rates: no header states the frame length.
        auto mp3 = makeMp3 (4);
        // Byte 2 of each of the four headers, at frame * 136 + 2.
        for (size_t frame = 0; frame < 4; ++frame)
            mp3[frame * 136 + 2] = static_cast<char> (0x00);
        files.push_back ({ "MPEG frames of the free format", "free.mp3", mp3, unreadable });
    }
    // Read as MP3 despite the .wav name.
    files.push_back ({ "three MPEG frames named .wav", "frames.wav", makeMp3 (3), {}, -1, "MP3 file" });
    files.push_back ({ "MPEG frames behind an ID3v2 tag and zero padding", "tagged.mp3",
                       withId3Tag (joined ({ juce::MemoryBlock (300, true), makeMp3 (10) })), {}, -1, "MP3 file" });
    // Read as a WAV file of 300 frames despite the .mp3 name.
    files.push_back ({ "24-bit mono WAV named .mp3", "kick.mp3", makeWav (1, 24, 1, 300), {}, 300, "WAV file" });

    // Headers followed by zeros, read as what they are at once whatever the size.
    constexpr juce::int64 gigabyte = juce::int64 { 1 } << 30;
    // A container name, four size bytes and a form type, 12 bytes in all; writeInto then extends
    // the file with zeros to a gigabyte.
    const auto header = [] (const char* container, const char* type)
    {
        auto bytes = textBytes (container, 4);
        bytes.append ("\xf0\xff\xff\x3f", 4);
        bytes.append (type, 4);
        return bytes;
    };
    files.push_back ({ "a RIFF header, then a gigabyte of zeros", "zeros.wav", header ("RIFF", "WAVE"), unreadable, -1,
                       {}, gigabyte });
    files.push_back ({ "a FORM header, then a gigabyte of zeros", "zeros.aiff", header ("FORM", "AIFF"), unreadable, -1,
                       {}, gigabyte });
    files.push_back ({ "a WAV format chunk, then a gigabyte of zeros", "zeros.wav",
                       makeChunked ("RIFF", "WAVE", { chunk ("fmt ", wavFormatBody (2, 16)) }, false), unreadable, -1,
                       {}, gigabyte });
    {
        juce::MemoryBlock junk;
        // Bytes 0, 7, 14, ..., all below 32.
        for (int i = 0; i < 300; ++i)
            junk.append (bytesOf ({ (i * 7) % 32 }).getData(), 1);
        files.push_back ({ "a WAV format chunk, then junk", "junk.wav",
                           joined ({ makeChunked ("RIFF", "WAVE", { chunk ("fmt ", wavFormatBody (2, 16)) }, false), junk }),
                           unreadable });
    }
    // No bytes at all: writeInto creates an empty file and extends it to 64 << 20 = 67,108,864
    // zero bytes.
    files.push_back ({ "64 MB of zeros named .flac", "zeros.flac", {}, unreadable, -1, {}, juce::int64 { 64 } << 20 });
}
}

std::vector<CraftedAudioFile> makeCraftedAudioFiles()
{
    std::vector<CraftedAudioFile> files;

    // WAV: fields at the offsets makeWav gives them.
    files.push_back (patchedWav ("WAV as built, 2 channels of 16 bits", 2, 16, 1, 4, {}));
    // Read whole, as 4 frames.
    files.back().length = 4;
    // The channel field at offset 22 is set to 0x8000 or 0xffff, and the data size at 40 to the
    // largest value.
    for (const juce::uint32 channels : { 0x8000u, 0xffffu })
    {
        auto wav = makeWav (2, 16, 1, 4);
        patchLittle (wav, 22, channels, 2);
        patchLittle (wav, 40, largestChunkSize, 4);
        // toHexString gives "8000" and "ffff" for the description.
        files.push_back ({ "WAV, channel field " + juce::String::toHexString ((int) channels) + ", largest data size",
                           "crafted.wav", std::move (wav), "too many channels" });
    }
    files.push_back (patchedWav ("WAV, 4096 channels of 16 bits", 4096, 16, 1, 3, "too many channels"));
    files.push_back (patchedWav ("WAV, 65 channels of 16 bits", 65, 16, 1, 4, "too many channels"));
    // 64 channels are read while 65 are refused, so the limit lies between them.
    files.push_back (patchedWav ("WAV, 64 channels of 32-bit float", 64, 32, 3, 4, {}));
    files.back().length = 4;
    files.push_back (patchedWav ("WAV, no channels", 0, 16, 1, 4, "could not read this file"));
    files.push_back (patchedWav ("WAV, 0 bits", 2, 0, 1, 4, "could not read this file"));
    files.push_back (patchedWav ("WAV, 12 bits", 2, 12, 1, 4, "unsupported sample format"));
    files.push_back (patchedWav ("WAV, 48 bits", 2, 48, 1, 4, "unsupported sample format"));
    {
        // A size field above 64 bits makes the reader take the sample size from the byte rate.
        auto wav = makeWav (2, 16, 1, 4);
        // Overwrites the bits field at offset 34.
        patchLittle (wav, 34, 0xffff, 2);
        files.push_back ({ "WAV, bits field 0xffff", "crafted.wav", std::move (wav), {}, 4 });
    }
    {
        auto wav = makeWav (2, 16, 1, 4);
        // The data size claims 100000 bytes while only 16 follow; the 4 whole frames present are
        // read.
        patchLittle (wav, 40, 100000, 4);
        files.push_back ({ "WAV, data cut short", "crafted.wav", std::move (wav), {}, 4 });
    }

    // AIFF.
    files.push_back ({ "AIFF as built, 2 channels of 16 bits", "crafted.aiff", makeAiff (2, 16, 4), {}, 4 });
    {
        auto aiff = makeAiff (2, 16, 4);
        // Channels at offset 20, frames at 22 set to 0x7fffffff, and the SSND size at 42 set to
        // the largest value.
        patchBig (aiff, 20, 0x8000, 2);
        patchBig (aiff, 22, 0x7fffffff, 4);
        patchBig (aiff, 42, largestChunkSize, 4);
        files.push_back ({ "AIFF, channel field 0x8000, largest data size", "crafted.aiff", std::move (aiff),
                           "too many channels" });
    }
    files.push_back ({ "AIFF, 4096 channels of 16 bits", "crafted.aiff", makeAiff (4096, 16, 3), "too many channels" });
    files.push_back ({ "AIFF, 12 bits", "crafted.aiff", makeAiff (2, 12, 4), "unsupported sample format" });
    // Frames of 0 bytes with a length from the header alone.
    files.push_back ({ "AIFF, 0 bits and no sound chunk", "crafted.aiff", makeAiff (2, 0, 1000, false),
                       "could not read this file" });
    {
        auto aiff = makeAiff (2, 16, 4);
        // Claims 100000 frames of 4 bytes (8 + 400000 in SSND) while only 4 frames follow.
        patchBig (aiff, 22, 100000, 4);
        patchBig (aiff, 42, 8 + 400000, 4);
        files.push_back ({ "AIFF, data cut short", "crafted.aiff", std::move (aiff), {}, 4 });
    }

    // Chunk sizes and lengths are claims, checked against the bytes the file holds.
    for (const auto* id : { "bext", "cue ", "inst", "smpl" })
        files.push_back ({ "WAV, " + juce::String (id).trim() + " chunk claiming 2 GB", "crafted.wav",
                           wavWithChunksBeforeData ({ claimingChunk (id, bytesOf ({ 1, 2, 3, 4 }), 0x80000000u) }),
                           "could not read this file" });
    // A LIST chunk claiming 1000 bytes for a 4-byte body.
    files.push_back ({ "WAV, LIST chunk running past the file", "crafted.wav",
                       wavWithChunksBeforeData ({ claimingChunk ("LIST", bytesOf ({ 'I', 'N', 'F', 'O' }), 1000) }),
                       "could not read this file" });
    // Three bytes plus a pad byte, which a reader must skip to find the data chunk.
    files.push_back ({ "WAV, odd-size chunk and its pad byte", "crafted.wav",
                       wavWithChunksBeforeData ({ chunk ("junk", bytesOf ({ 'd', 'a', 't' })) }), {}, 4 });
    // Data before format: 5 one-byte samples padded to 6 bytes, then a mono 8-bit format, so 5
    // frames.
    files.push_back ({ "WAV, odd-size data chunk, pad byte, then the format", "crafted.wav",
                       makeChunked ("RIFF", "WAVE", { chunk ("data", samples (5, 1, false)),
                                                      chunk ("fmt ", wavFormatBody (1, 8)) }, false),
                       {}, 5 });
    {
        auto wav = wavWithChunksBeforeData ({}, 4);
        // The data size field sits 4 bytes before the 16 sample bytes at the end.
        patchLittle (wav, wav.getSize() - 16 - 4, largestChunkSize, 4);
        files.push_back ({ "WAV, data size 0xffffffff", "crafted.wav", std::move (wav), {}, 4 });
    }
    {
        // 4 frames and 3 bytes of the fifth.
        auto wav = wavWithChunksBeforeData ({}, 5);
        wav.setSize (wav.getSize() - 1);
        // 5 frames make 20 bytes; with the last byte cut, the size field sits 19 + 4 bytes from
        // the end, and it now claims 100000.
        patchLittle (wav, wav.getSize() - 19 - 4, 100000, 4);
        files.push_back ({ "WAV, data cut inside a frame", "crafted.wav", std::move (wav), {}, 4 });
    }
    files.push_back ({ "WAV, no data chunk", "crafted.wav",
                       makeChunked ("RIFF", "WAVE", { chunk ("fmt ", wavFormatBody (2, 16)) }, false),
                       "could not read this file" });
    files.push_back ({ "WAV, no format chunk", "crafted.wav",
                       makeChunked ("RIFF", "WAVE", { chunk ("data", samples (8, 2, false)) }, false),
                       "could not read this file" });
    {
        // The 64-bit sizes in ds64 claim a terabyte of samples.
        juce::MemoryBlock ds64;
        juce::MemoryOutputStream out (ds64, false);
        putLittle (out, 0, 4);
        putLittle (out, 1, 4); // form size, 2^32
        putLittle (out, 0, 4);
        putLittle (out, 0x100, 4); // data size, 2^40
        putLittle (out, 0, 4);
        putLittle (out, 0x40, 4); // frames, 2^38
        putLittle (out, 0, 4);
        out.flush();
        // The data chunk and the RIFF size at offset 4 both claim 0xffffffff, leaving the sizes to
        // ds64; 4 frames are read.
        auto rf64 = makeChunked ("RF64", "WAVE", { chunk ("ds64", ds64), chunk ("fmt ", wavFormatBody (2, 16)),
                                                   claimingChunk ("data", samples (8, 2, false), largestChunkSize) },
                                 false);
        patchLittle (rf64, 4, largestChunkSize, 4);
        files.push_back ({ "RF64, ds64 data size 2^40", "crafted.wav", rf64, {}, 4 });

        auto withoutDs64 = makeChunked ("RF64", "WAVE", { chunk ("fmt ", wavFormatBody (2, 16)),
                                                          chunk ("data", samples (8, 2, false)) }, false);
        // The same file without ds64 is refused.
        files.push_back ({ "RF64 without ds64", "crafted.wav", withoutDs64, "could not read this file" });
    }

    // An odd-size chunk before SSND, followed by its pad byte.
    files.push_back ({ "AIFF, 5-byte cate chunk", "crafted.aiff",
                       aiffWithChunksBeforeSound ({ chunk ("cate", bytesOf ({ 'R', 'o', 'c', 'k', '/' })) }), {}, 4 });
    // Two bytes of 0xff claim 65535 entries in a chunk that holds none.
    files.push_back ({ "AIFF, MARK claiming 65535 markers", "crafted.aiff",
                       aiffWithChunksBeforeSound ({ chunk ("MARK", bytesOf ({ 0xff, 0xff })) }), {}, 4 });
    files.push_back ({ "AIFF, COMT claiming 65535 comments", "crafted.aiff",
                       aiffWithChunksBeforeSound ({ chunk ("COMT", bytesOf ({ 0xff, 0xff })) }), {}, 4 });
    files.push_back ({ "AIFF, COMM without SSND", "crafted.aiff",
                       makeChunked ("FORM", "AIFF", { chunk ("COMM", aiffCommonBody (2, 1000, 16)) }, true),
                       "could not read this file" });
    files.push_back ({ "AIFF, SSND without COMM", "crafted.aiff",
                       makeChunked ("FORM", "AIFF", { chunk ("SSND", aiffSoundBody (0, samples (8, 2, true))) }, true),
                       "could not read this file" });
    files.push_back ({ "AIFF, APPL chunk running past the file", "crafted.aiff",
                       aiffWithChunksBeforeSound ({ claimingChunk ("APPL", bytesOf ({ 1, 2, 3, 4 }), 0x7fffffff) }),
                       "could not read this file" });
    {
        // An offset of 40 bytes in a chunk of 16 bytes of samples.
        auto sound = bytesOf ({ 0, 0, 0, 40, 0, 0, 0, 0 });
        // The 8 bytes of offset and block size, then the 16 bytes of 8 samples.
        sound.append (samples (8, 2, true).getData(), 16);
        files.push_back ({ "AIFF, SSND offset past its chunk", "crafted.aiff",
                           makeChunked ("FORM", "AIFF", { chunk ("COMM", aiffCommonBody (2, 4, 16)),
                                                          chunk ("SSND", std::move (sound)) }, true),
                           "could not read this file" });
    }
    {
        // The offset skips 3 bytes; the header claims more frames than the chunk holds.
        auto aiff = makeChunked ("FORM", "AIFF", { chunk ("COMM", aiffCommonBody (2, 50, 16)),
                                                   chunk ("SSND", aiffSoundBody (3, samples (12, 2, true))) },
                                 true);
        // 12 samples of 2 channels after the 3-byte offset make 6 frames, though COMM claims 50.
        files.push_back ({ "AIFF, SSND offset, COMM claiming more frames", "crafted.aiff", std::move (aiff), {}, 6 });
    }

    // FLAC: JUCE's encoding of 5 frames of 4,096 samples, its header patched.
    const auto steps = makeBlockSteps (2, 20480);
    // Both stereo channels must survive the encoding, so that setFlacChannels below can disagree
    // with them.
    const auto flac = encodeFlac (steps, 44100.0, 16);
    // A copy of the stream with one patch applied.
    const auto withHeader = [&flac] (auto patch)
    {
        auto bytes = flac;
        patch (bytes);
        return bytes;
    };

    files.push_back ({ "FLAC as written, 2 channels of 16 bits", "crafted.flac", flac, {} });
    files.push_back ({ "FLAC, header claims 8 channels, frames hold 2", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacChannels (b, 8); }), "could not read this file" });
    files.push_back ({ "FLAC, header claims 1 channel, frames hold 2", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacChannels (b, 1); }), "could not read this file" });
    files.push_back ({ "FLAC, header claims 32 bits, frames hold 16", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacBitsPerSample (b, 32); }), "could not read this file" });
    files.push_back ({ "FLAC, header claims 3 bits", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacBitsPerSample (b, 3); }), "could not read this file" });
    files.push_back ({ "FLAC, header's blocks of 16 samples, frames of 4096", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacBlockSizes (b, 16); }), "could not read this file" });
    files.push_back ({ "FLAC, header without length", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacLength (b, 0); }), {} });
    files.push_back ({ "FLAC, header claims the largest length", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacLength (b, 0xfffffffffull); }), {} });
    // 10,000,000 samples claimed against 20480 held.
    files.push_back ({ "FLAC, header claims a length its bytes cannot hold", "crafted.flac",
                       withHeader ([] (auto& b) { setFlacLength (b, 10000000); }), {} });
    // Each seek point is pushed 1,000,000 bytes past its frame.
    files.push_back ({ "FLAC, seek table points past the end", "crafted.flac", addFlacSeekTable (flac, 1000000), {} });
    // Frames 0 and 1 stay stereo and mono starts at index 2, with the header still stereo.
    files.push_back ({ "FLAC, frames turn mono from the third", "crafted.flac", makeFlacTurningMono (steps, 16, 2), {} });

    const auto frames = findFlacFrames (flac);
    // frames[1] is where the second frame starts and frames[2] where it ends, so the cut falls in
    // its middle; frames[0] is where the metadata ends.
    files.push_back ({ "FLAC, cut in its second frame", "crafted.flac", slice (flac, 0, (frames[1] + frames[2]) / 2), {} });
    files.push_back ({ "FLAC, header alone", "crafted.flac", slice (flac, 0, frames[0]), "could not read this file" });
    // One tag in front; read as FLAC with all 20480 samples.
    files.push_back ({ "FLAC behind an ID3v2 tag", "tagged.flac", withId3Tag (flac), {}, 20480, "FLAC file" });
    // Tags in a row, each in front of the last: up to four are a writer's, a fifth is not.
    const auto behindTags = [&flac] (int count)
    {
        auto bytes = flac;
        // Each pass puts a further tag in front of the ones already there.
        for (int i = 0; i < count; ++i)
            bytes = withId3Tag (bytes);
        return bytes;
    };
    for (const int tags : { 2, 4 })
        files.push_back ({ "FLAC behind " + juce::String (tags) + " ID3v2 tags", "tagged.flac", behindTags (tags), {},
                           20480, "FLAC file" });
    files.push_back ({ "FLAC behind 5 ID3v2 tags", "tagged.flac", behindTags (5), "could not read this file" });

    // MP3: ten Layer I frames.
    files.push_back ({ "MP3 as built, Layer I", "crafted.mp3", makeMp3 (10), {} });
    // The Xing frame claims 999,999,999 frames while ten follow.
    files.push_back ({ "MP3, Xing header claims about a billion frames", "crafted.mp3", makeMp3 (10, 999999999), {} });
    files.push_back ({ "MP3 after 100 zero bytes", "crafted.mp3", joined ({ juce::MemoryBlock (100, true), makeMp3 (10) }),
                       {}, 3840, "MP3 file" });
    // The expected length is 3840, the ten 44.1 kHz frames; the 48 kHz frames after them do not
    // add to it.
    files.push_back ({ "MP3, 44.1 kHz then 48 kHz", "crafted.mp3", joined ({ makeMp3 (10), makeMp3 (10, 0, 48000) }), {}, 3840,
                       "MP3 file" });

    // MP3 read on past damage, as libmpg123 reads it through: a frame it cannot decode, a cut
    // frame and the stream again, a tag of zeros between frames; a change of layer.
    {
        auto badRate = makeMp3 (10);
        // Byte 2 of the fifth header is set to 0xf0; 3456 = 9 × 384, one frame fewer.
        badRate[4 * 136 + 2] = static_cast<char> (0xf0);
        files.push_back ({ "MP3, the fifth frame's header with bit rate index 15", "crafted.mp3", badRate, {}, 3456,
                           "MP3 file" });

        // A 10-byte tag header padded with zeros to 2048 bytes and placed between the fifth and
        // sixth frames. All ten frames are still read, 3840 samples.
        juce::MemoryBlock zeroTag ("ID3\x04\x00\x00\x00\x00\x0f\x76", 10);
        zeroTag.setSize (2048, true);
        const auto ten = makeMp3 (10);
        files.push_back ({ "MP3, a zero-filled ID3v2.4 tag after the fifth frame", "crafted.mp3",
                           joined ({ slice (ten, 0, 5 * 136), zeroTag, slice (ten, 5 * 136, ten.getSize()) }), {}, 3840,
                           "MP3 file" });
        // Four frames and 60 bytes of the fifth, then all ten frames: 14 × 384 = 5376 samples.
        files.push_back ({ "MP3 cut inside its fifth frame, then the stream again", "crafted.mp3",
                           joined ({ slice (ten, 0, 4 * 136 + 60), ten }), {}, 5376, "MP3 file" });
    }

    for (const auto& [name, length] : { std::pair<const char*, juce::int64> { "mp3-bitrate15-frame-60.mp3", 344448 },
                                        std::pair<const char*, juce::int64> { "mp3-mpeg2-l3-22k-then-l2-22k.mp3", 190080 } })
    {
        juce::MemoryBlock bytes;

        // Fixtures come from the folder ZAZIROVIR_AUDIO_FIXTURES names; a missing one throws
        // rather than dropping its case.
        if (! juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile ("mp3").getChildFile (name).loadFileAsData (bytes))
            throw std::runtime_error ("missing fixture");

        files.push_back ({ juce::String ("MP3, ") + name, "damaged.mp3", std::move (bytes), {}, length, "MP3 file" });
    }

    // Ogg Vorbis: chains of streams written by JUCE's writer, and patched granule positions.
    // Noise takes enough bytes for two audio pages, so that the last page's granule is a claim.
    juce::AudioBuffer<float> noise (2, 26000);
    // Uniform noise within ±0.3 from a generator seeded with 1, the same on every run.
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> monoSteps (1, 8192);
    // The first 8192 samples of steps' left channel.
    monoSteps.copyFrom (0, 0, steps, 0, 0, 8192);
    const auto ogg = encodeOgg (makeBlockSteps (2, 8192), 44100.0);
    const auto monoOgg = encodeOgg (monoSteps, 44100.0);
    const auto noiseOgg = encodeOgg (noise, 44100.0);
    const auto chained = [] (juce::MemoryBlock first, const juce::MemoryBlock& second)
    {
        first.append (second.getData(), second.getSize());
        return first;
    };
    const auto noisePages = ogg_streams::pageOffsets (noiseOgg);
    auto hugeOgg = noiseOgg;
    // The granule of the page at noisePages[size - 2] is set to 2^40.
    ogg_streams::setGranule (hugeOgg, noisePages[noisePages.size() - 2], juce::int64 { 1 } << 40);

    files.push_back ({ "Ogg as written, 2 channels", "crafted.ogg", ogg, {} });
    files.push_back ({ "Ogg, a stereo link then a mono one", "crafted.ogg", chained (ogg, monoOgg), {} });
    files.push_back ({ "Ogg, a 44.1 kHz link then a 48 kHz one", "crafted.ogg",
                       chained (monoOgg, encodeOgg (monoSteps, 48000.0)), {} });
    files.push_back ({ "Ogg, last granule claims 2^40 samples", "crafted.ogg", hugeOgg, {} });
    files.push_back ({ "Ogg, last granule claims 2^40 samples, then a mono link", "crafted.ogg",
                       chained (hugeOgg, monoOgg), {} });
    files.push_back ({ "Ogg, cut in its last page", "crafted.ogg",
                       slice (noiseOgg, 0, (noisePages[noisePages.size() - 2] + noiseOgg.getSize()) / 2), {} });
    // 65 channels of 64 silent samples, refused as too many channels.
    juce::AudioBuffer<float> silence (65, 64);
    silence.clear();
    files.push_back ({ "Ogg, 65 channels", "crafted.ogg", encodeOgg (silence, 44100.0), "too many channels" });
    auto slowOgg = ogg;
    // A rate of 500 Hz patched into the identification header.
    setOggSampleRate (slowOgg, 500);
    files.push_back ({ "Ogg, header claims 500 Hz", "crafted.ogg", slowOgg, "unsupported sample rate" });

    // Vorbis streams shaped page by page: setup headers whose codebooks would take gigabytes to
    // build, a damaged setup header in a second link, audio pages damaged after a Skeleton stream.
    const auto vorbisOf = [] (const juce::AudioBuffer<float>& buffer, int serial, juce::MemoryBlock setupHeader = {},
                              bool skeleton = false)
    {
        // Each stream gets its own serial, from 2000 to 2008 below, so multiplexed streams stay
        // apart.
        ogg_streams::Encoding encoding;
        encoding.serial = serial;
        encoding.setupHeader = std::move (setupHeader);
        encoding.skeleton = skeleton;
        return ogg_streams::encode (buffer, 44100, encoding);
    };
    // 2^23 - 1 = 8,388,607 entries per codebook.
    const auto largestEntries = (juce::uint32 { 1 } << 23) - 1;
    juce::AudioBuffer<float> shortSteps (1, 2048);
    shortSteps.copyFrom (0, 0, monoSteps, 0, 0, 2048);
    const auto vorbis = vorbisOf (monoSteps, 2000);
    // The size of the first vector decodeInOrder returns, used as the expected length of files
    // read as this stream.
    const auto vorbisLength = static_cast<juce::int64> (ogg_streams::decodeInOrder (vorbis)[0].size());

    files.push_back ({ "Ogg, setup header of 256 codebooks of 2^23 - 1 entries", "crafted.ogg",
                       vorbisOf (shortSteps, 2001, ogg_streams::setupHeaderOfBooks (256, largestEntries)),
                       "could not read this file" });
    files.push_back ({ "Ogg, setup header of 32 codebooks of 2^23 - 1 entries", "crafted.ogg",
                       vorbisOf (shortSteps, 2002, ogg_streams::setupHeaderOfBooks (32, largestEntries)),
                       "could not read this file" });
    // A huge setup header in the second link; the first link alone gives the expected length.
    files.push_back ({ "Ogg, a second link of 32 codebooks of 2^23 - 1 entries", "crafted.ogg",
                       chained (vorbis, vorbisOf (shortSteps, 2003, ogg_streams::setupHeaderOfBooks (32, largestEntries))),
                       {}, vorbisLength });
    files.push_back ({ "Ogg, a second link whose setup header is damaged", "crafted.ogg",
                       chained (vorbis, ogg_streams::withSetupHeaderDamaged (vorbisOf (monoSteps, 2004))), {}, vorbisLength });

    // Five bytes of two audio pages changed, the checksums stale: the version and sequence
    // fields of their headers and their bodies. Read as the decoder decodes it in order.
    const auto damagedAfterSkeleton = ogg_streams::withAudioPagesDamaged (
        vorbisOf (noise, 2005, {}, true), { { 1, 4 }, { 1, 90 }, { 1, 200 }, { 3, 20 }, { 3, 300 } });
    files.push_back ({ "Ogg, Skeleton then Vorbis, two audio pages damaged", "crafted.ogg", damagedAfterSkeleton, {},
                       static_cast<juce::int64> (ogg_streams::decodeInOrder (damagedAfterSkeleton)[0].size()) });

    // Vorbis beside other streams: what is read is the first Vorbis stream alone. Files found by
    // fuzzing, whose two streams have repeated pages and pages with wrong checksums, once broke
    // libogg's reading under the decoder.
    for (const auto* name : { "ogg-mux-damaged-seek.ogg", "ogg-mux-damaged-read.ogg" })
    {
        juce::MemoryBlock found;

        if (! juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile (name).loadFileAsData (found))
            throw std::runtime_error ("missing fixture");

        files.push_back ({ juce::String ("Ogg found by fuzzing, ") + name, "found.ogg", std::move (found), {} });
    }

    // Granules and flags that disagree with what the packets decode to: a seek by granules lands
    // elsewhere than reading through, so these read in order. Two made by hand: a first link that
    // trims its end without ending its stream, granules 4,096 too small from the middle on.
    const auto decodedLength = [] (const juce::MemoryBlock& ogg)
    { return static_cast<juce::int64> (ogg_streams::decodeInOrder (ogg)[0].size()); };

    for (const auto* name : { "ogg-chain-link1-no-eos.ogg", "ogg-granules-mid-minus-4096.ogg" })
    {
        juce::MemoryBlock made;

        if (! juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile (name).loadFileAsData (made))
            throw std::runtime_error ("missing fixture");

        const auto length = decodedLength (made);
        files.push_back ({ juce::String ("Ogg made by hand, ") + name, "made.ogg", std::move (made), {}, length });
    }

    const auto noiseVorbis = vorbisOf (noise, 2008);
    const auto noiseVorbisPages = ogg_streams::audioPages (noiseVorbis);
    // The granule of the last page in the first half of the audio pages.
    const auto middleGranule = ogg_streams::granuleOf (noiseVorbis, noiseVorbisPages[noiseVorbisPages.size() / 2 - 1]);
    auto slowGranules = noiseVorbis, earlyGranules = noiseVorbis;

    for (auto i = noiseVorbisPages.size() / 2; i < noiseVorbisPages.size(); ++i)
    {
        const auto granule = ogg_streams::granuleOf (noiseVorbis, noiseVorbisPages[i]);
        // From the middle on, granules rise 9/10 as fast: a granule 10000 past the middle becomes
        // 9000 past it.
        ogg_streams::setGranule (slowGranules, noiseVorbisPages[i], middleGranule + (granule - middleGranule) / 10 * 9);

        // 2048 is added to every page from the middle on except the last two.
        if (i + 2 < noiseVorbisPages.size())
            ogg_streams::setGranule (earlyGranules, noiseVorbisPages[i], granule + 2048);
    }

    // Page numbers jump by one from the middle page on.
    const auto renumbered = ogg_streams::withSequenceJump (noiseVorbis, noiseVorbisPages.size() / 2, 1);
    files.push_back ({ "Ogg, granules that rise 0.9 as fast from the middle on", "crafted.ogg", slowGranules, {},
                       decodedLength (slowGranules) });
    files.push_back ({ "Ogg, granules 2,048 too large from the middle to the last two pages", "crafted.ogg", earlyGranules, {},
                       decodedLength (earlyGranules) });
    files.push_back ({ "Ogg, page numbers that jump by one in the middle, no page lost", "crafted.ogg", renumbered, {},
                       decodedLength (renumbered) });

    const auto otherVorbis = vorbisOf (noise, 2006);
    const auto headOf = [] (const char* head, size_t bytes) { return juce::MemoryBlock (head, bytes); };
    // A Skeleton head padded with zeros to a 20000-byte packet.
    juce::MemoryBlock bigSkeletonHead ("fishead\0\x03\x00\x00\x00", 12);
    bigSkeletonHead.setSize (20000, true);
    const std::pair<const char*, juce::MemoryBlock> others[] = {
        { "Theora", headOf ("\x80theora\x03\x02\x01", 10) },
        { "Opus", headOf ("OpusHead\x01\x01\x38\x01\x80\xbb", 14) },
        { "FLAC", headOf ("\x7f" "FLAC\x01\x00\x00\x01" "fLaC", 13) },
        { "Skeleton of a 20 KB first page", bigSkeletonHead },
    };

    // Each stream of another codec is multiplexed before the Vorbis one, and only the Vorbis
    // length is expected.
    for (const auto& [codec, head] : others)
        files.push_back ({ juce::String ("Ogg, Vorbis behind a stream of ") + codec, "crafted.ogg",
                           ogg_streams::multiplexed ({ ogg_streams::otherCodecStream (head, 3000, 4, 300), vorbis }), {},
                           vorbisLength });

    const auto twoVorbis = ogg_streams::multiplexed ({ vorbis, otherVorbis });
    files.push_back ({ "Ogg, two Vorbis streams", "crafted.ogg", twoVorbis, {}, vorbisLength });
    // Two Vorbis streams multiplexed; the expected length is that of the first, vorbis.
    files.push_back ({ "Ogg, two Vorbis streams, pages repeated", "crafted.ogg",
                       ogg_streams::withPagesRepeated (twoVorbis, { 0, 1, 3, 4, 6, 9 }), {}, vorbisLength });
    const auto damagedVorbis = ogg_streams::withAudioPagesDamaged (vorbisOf (noise, 2007), { { 1, 40 }, { 3, 60 } });
    // The expected length is what the damaged stream decodes to in order.
    files.push_back ({ "Ogg, two Vorbis streams, pages repeated, two with wrong checksums", "crafted.ogg",
                       ogg_streams::withPagesRepeated (ogg_streams::multiplexed ({ damagedVorbis, vorbis }), { 2, 5, 8 }),
                       {}, static_cast<juce::int64> (ogg_streams::decodeInOrder (damagedVorbis)[0].size()) });
    // As fuzzing found them: a damaged copy before each of the first stream's audio pages.
    const auto noiseFirst = ogg_streams::multiplexed ({ otherVorbis, vorbis });
    const auto noiseFirstPages = ogg_streams::pageOffsets (noiseFirst);
    std::vector<size_t> noiseAudioPages;
    // Passes over the first two pages of serial 2006, otherVorbis, and collects the indices of its
    // later pages; the last offset is left out.
    for (size_t i = 0, noisePagesSeen = 0; i + 1 < noiseFirstPages.size(); ++i)
        if (ogg_streams::serialOf (noiseFirst, noiseFirstPages[i]) == 2006 && ++noisePagesSeen > 2)
            noiseAudioPages.push_back (i);
    files.push_back ({ "Ogg, two Vorbis streams, damaged copies before pages", "crafted.ogg",
                       ogg_streams::withDamagedCopiesBefore (noiseFirst, noiseAudioPages), {},
                       static_cast<juce::int64> (ogg_streams::decodeInOrder (otherVorbis)[0].size()) });
    files.push_back ({ "Ogg, Vorbis and Ogg FLAC, pages repeated", "crafted.ogg",
                       ogg_streams::withPagesRepeated (ogg_streams::multiplexed ({ vorbis, ogg_streams::otherCodecStream (
                           headOf ("\x7f" "FLAC\x01\x00\x00\x01" "fLaC", 13), 3001, 6, 500) }), { 2, 3, 7 }),
                       {}, vorbisLength });
    files.push_back ({ "Ogg, Skeleton and two Vorbis streams, pages repeated", "crafted.ogg",
                       ogg_streams::withPagesRepeated (ogg_streams::multiplexed ({ vorbisOf (monoSteps, 2000, {}, true), otherVorbis }),
                                                       { 1, 4, 5, 10 }),
                       {}, vorbisLength });

    // A chain whose middle link has its headers and no audio page: opening it by granules
    // leaked what libvorbisfile built.
    {
        juce::MemoryBlock chain;

        if (! juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile ("ogg-chain-middle-link-headers-only.ogg").loadFileAsData (chain))
            throw std::runtime_error ("missing fixture");

        const auto chainLength = static_cast<juce::int64> (ogg_streams::decodeInOrder (chain)[0].size());
        files.push_back ({ "Ogg, a chain whose middle link has no audio", "crafted.ogg", std::move (chain), {}, chainLength });
    }

    // Pages of the stream after a page flagged as its last, read on as decoders read them.
    const auto noiseAudioPagesAlone = ogg_streams::audioPages (otherVorbis);
    const auto otherVorbisLength = static_cast<juce::int64> (ogg_streams::decodeInOrder (otherVorbis)[0].size());
    // audioPages[0] is the stream's third page. The flag goes either on it or on the middle audio
    // page, and the full length is still expected.
    for (const auto& [where, page] : { std::make_pair ("in the middle", noiseAudioPagesAlone[noiseAudioPagesAlone.size() / 2]),
                                       std::make_pair ("on its third page", noiseAudioPagesAlone[0]) })
    {
        auto flagged = otherVorbis;
        ogg_streams::setEndsStream (flagged, page, true);
        files.push_back ({ juce::String ("Ogg, end-of-stream flag ") + where, "crafted.ogg", flagged, {}, otherVorbisLength });
    }

    // Empty pages inserted in three places; the expected length stays that of the stream without
    // them.
    files.push_back ({ "Ogg, thousands of empty pages", "crafted.ogg",
                       ogg_streams::withPagesInserted (otherVorbis, { { -1, 300 }, { 0, 1000 }, { 2, 1000 } }), {},
                       otherVorbisLength });

    // Files of other kinds go last.
    addFilesOfOtherKinds (files);
    return files;
}
}
