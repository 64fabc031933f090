#include "audiofiles/WavInputFormat.h"

#include "audiofiles/ChunkHeaderReader.h"
#include "audiofiles/ContainerFields.h"

#include <cstring>

namespace
{
// WAVE_FORMAT_EXTENSIBLE's sub-formats, as the GUIDs' bytes appear in the file.
constexpr juce::uint8 pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr juce::uint8 floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
// Ambisonic B-format PCM, which JUCE's reader takes as plain PCM.
constexpr juce::uint8 ambisonicPcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                    0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

constexpr juce::uint32 pcmTag = 1;
constexpr juce::uint32 floatTag = 3;
constexpr juce::uint32 extensibleTag = 0xfffe;

// A format chunk's fields; or nothing, with the refusal that applies: a coding we do not read
// (A-law, µ-law, ADPCM, 64-bit floats, ...) or fields that make no sense.
std::optional<PcmInputReader::Layout> readFormatChunk (juce::InputStream& stream, juce::int64 body, juce::uint32 size,
                                                       juce::String& refusal)
{
    refusal = unreadableInputRefusal;

    if (size < 16)
        return {};

    juce::uint8 fields[40] = {};
    const auto count = static_cast<int> (juce::jmin (size, static_cast<juce::uint32> (sizeof (fields))));

    if (! container_fields::readAt (stream, body, fields, count))
        return {};

    const auto tag = container_fields::littleEndian16 (fields);
    const auto channels = container_fields::littleEndian16 (fields + 2);
    const auto rate = container_fields::littleEndian32 (fields + 4);
    const auto bytesPerSecond = container_fields::littleEndian32 (fields + 8);
    auto bits = container_fields::littleEndian16 (fields + 14);

    if (channels == 0 || rate == 0)
        return {};

    PcmInputReader::Layout layout;
    layout.encoding = PcmInputReader::Encoding::signedInteger;

    if (tag == floatTag)
    {
        layout.encoding = PcmInputReader::Encoding::floatingPoint;
    }
    else if (tag == extensibleTag)
    {
        if (size < 40)
            return {};

        const auto* subFormat = fields + 24;

        if (std::memcmp (subFormat, floatSubFormat, 16) == 0)
            layout.encoding = PcmInputReader::Encoding::floatingPoint;
        else if (std::memcmp (subFormat, pcmSubFormat, 16) != 0 && std::memcmp (subFormat, ambisonicPcmSubFormat, 16) != 0)
        {
            refusal = unsupportedEncodingRefusal;
            return {};
        }
    }
    else if (tag != pcmTag)
    {
        refusal = unsupportedEncodingRefusal;
        return {};
    }

    // A sample size past any real one is taken from the byte rate, as JUCE's reader does.
    if (bits > 64)
    {
        const auto frameBytes = bytesPerSecond / rate;

        if (frameBytes == 0 || frameBytes % channels != 0)
            return {};

        bits = 8 * (frameBytes / channels);
    }

    if (bits == 0)
        return {};

    // Samples of 64-bit floats, or integers wider than 32 bits.
    if (bits > 32 || (layout.encoding == PcmInputReader::Encoding::floatingPoint && bits != 32))
    {
        refusal = unsupportedEncodingRefusal;
        return {};
    }

    layout.sampleRate = static_cast<double> (rate);
    layout.numChannels = channels;
    layout.bitsPerSample = bits;
    layout.littleEndian = true;

    if (bits == 8 && layout.encoding == PcmInputReader::Encoding::signedInteger)
        layout.encoding = PcmInputReader::Encoding::unsignedInteger;

    refusal.clear();
    return layout;
}
}

WavInputFormat::WavInputFormat()
    : InputAudioFormat ("WAV file", ".wav .bwf", false, std::make_unique<juce::WavAudioFormat>())
{
}

std::optional<PcmInputReader::Layout> WavInputFormat::readLayout (juce::InputStream& stream, juce::String& refusal)
{
    refusal = unreadableInputRefusal;
    const auto start = stream.getPosition();
    const auto end = stream.getTotalLength();
    juce::uint8 header[12];

    if (start < 0 || end < start + 12 || ! container_fields::readAt (stream, start, header, 12))
        return {};

    const bool rf64 = container_fields::hasId (header, "RF64");

    if (! (rf64 || container_fields::hasId (header, "RIFF")) || ! container_fields::hasId (header + 8, "WAVE"))
        return {};

    // The form's own size is not needed: cut-short recordings get it wrong, and the chunks
    // are walked up to the end of the stream instead.
    auto position = start + 12;
    juce::uint64 rf64DataSize = 0;

    if (rf64)
    {
        // The 64-bit sizes come first; the data chunk's own size field is a placeholder.
        juce::uint8 ds64[8 + 28];

        if (! container_fields::readAt (stream, position, ds64, static_cast<int> (sizeof (ds64)))
            || ! container_fields::hasId (ds64, "ds64"))
            return {};

        const auto size = container_fields::littleEndian32 (ds64 + 4);

        if (size < 28 || size > container_fields::bytesAfter (position + 8, end))
            return {};

        rf64DataSize = container_fields::littleEndian64 (ds64 + 16);
        position += 8 + static_cast<juce::int64> (size) + (size & 1);
    }

    std::optional<PcmInputReader::Layout> format;
    juce::int64 dataStart = -1;
    juce::uint64 dataBytes = 0;
    ChunkHeaderReader headers (stream);

    while (! (format.has_value() && dataStart >= 0) && end - position >= 8)
    {
        juce::uint8 chunk[8];

        // Zeros or junk where the next chunk should start: the file is damaged, and walking
        // them 8 bytes at a time could take for ever.
        if (! headers.read (position, chunk) || ! ChunkHeaderReader::isChunkId (chunk))
            return {};

        const auto size = container_fields::littleEndian32 (chunk + 4);
        const auto body = position + 8;
        const auto available = container_fields::bytesAfter (body, end);

        if (container_fields::hasId (chunk, "data") && dataStart < 0)
        {
            const auto claimed = rf64 ? rf64DataSize : static_cast<juce::uint64> (size);
            dataStart = body;
            dataBytes = juce::jmin (claimed, available);

            // A recording cut short: its samples run to the end, and nothing follows them.
            if (claimed > available)
                break;

            position = body + static_cast<juce::int64> (claimed + (claimed & 1));
            continue;
        }

        if (size > available)
            return {};

        if (container_fields::hasId (chunk, "fmt ") && ! format.has_value())
        {
            format = readFormatChunk (stream, body, size, refusal);

            if (! format.has_value())
                return {};

            refusal = unreadableInputRefusal;
        }

        // Odd sizes are followed by a pad byte.
        position = body + static_cast<juce::int64> (size) + (size & 1);
    }

    if (! format.has_value() || dataStart < 0)
        return {};

    const auto frameBytes = static_cast<juce::uint64> (format->numChannels)
                          * PcmInputReader::bytesPerSample (format->bitsPerSample);
    format->dataStart = dataStart;
    format->numFrames = static_cast<juce::int64> (dataBytes / frameBytes);
    refusal.clear();
    return format;
}

juce::AudioFormatReader* WavInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return PcmInputReader::create (sourceStream, getFormatName(), readLayout, deleteStreamIfOpeningFails);
}

OpenedInputFile WavInputFormat::openReader (std::unique_ptr<juce::InputStream> stream)
{
    return PcmInputReader::open (std::move (stream), getFormatName(), readLayout);
}
