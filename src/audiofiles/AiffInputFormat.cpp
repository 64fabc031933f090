#include "audiofiles/AiffInputFormat.h"

#include "audiofiles/ChunkHeaderReader.h"
#include "audiofiles/ContainerFields.h"

namespace
{
// The whole-number part of an 80-bit extended float, as JUCE's reader takes the rate; 0 for
// a negative value, one below 1, or one beyond 32 bits.
juce::uint32 wholeRate (const juce::uint8* extended) noexcept
{
    const auto exponent = static_cast<int> (container_fields::bigEndian16 (extended));
    const auto mantissa = container_fields::bigEndian64 (extended + 2);
    constexpr int bias = 16383;

    if (exponent < bias || exponent > bias + 31)
        return 0;

    return static_cast<juce::uint32> (mantissa >> (63 - (exponent - bias)));
}

// A COMM chunk's fields; or nothing, with the refusal that applies: a compression type we do
// not read (A-law, µ-law, 64-bit floats, little-endian "23ni", ...) or fields that make no
// sense. The frame count is that of the header; the caller bounds it by the sound data.
std::optional<PcmInputReader::Layout> readCommonChunk (juce::InputStream& stream, juce::int64 body, juce::uint32 size,
                                                       juce::String& refusal)
{
    refusal = unreadableInputRefusal;

    // 18 bytes of AIFF, then AIFF-C's compression type. Without one it is big-endian PCM.
    if (size < 18 || (size > 18 && size < 22))
        return {};

    juce::uint8 fields[22] = {};

    if (! container_fields::readAt (stream, body, fields, size > 18 ? 22 : 18))
        return {};

    PcmInputReader::Layout layout;
    layout.numChannels = container_fields::bigEndian16 (fields);
    layout.numFrames = static_cast<juce::int64> (container_fields::bigEndian32 (fields + 2));
    layout.bitsPerSample = container_fields::bigEndian16 (fields + 6);
    layout.sampleRate = static_cast<double> (wholeRate (fields + 8));
    layout.littleEndian = false;
    layout.encoding = PcmInputReader::Encoding::signedInteger;

    if (size > 18)
    {
        const auto* type = fields + 18;

        if (container_fields::hasId (type, "sowt"))
            layout.littleEndian = true;
        else if (container_fields::hasId (type, "fl32") || container_fields::hasId (type, "FL32"))
            layout.encoding = PcmInputReader::Encoding::floatingPoint;
        else if (! container_fields::hasId (type, "NONE") && ! container_fields::hasId (type, "twos"))
        {
            refusal = unsupportedEncodingRefusal;
            return {};
        }
    }

    if (layout.numChannels == 0 || layout.sampleRate <= 0.0 || layout.bitsPerSample == 0)
        return {};

    if (layout.bitsPerSample > 32
        || (layout.encoding == PcmInputReader::Encoding::floatingPoint && layout.bitsPerSample != 32))
    {
        refusal = unsupportedEncodingRefusal;
        return {};
    }

    refusal.clear();
    return layout;
}
}

AiffInputFormat::AiffInputFormat()
    : InputAudioFormat ("AIFF file", ".aiff .aif", false, std::make_unique<juce::AiffAudioFormat>())
{
}

std::optional<PcmInputReader::Layout> AiffInputFormat::readLayout (juce::InputStream& stream, juce::String& refusal)
{
    refusal = unreadableInputRefusal;
    const auto start = stream.getPosition();
    const auto end = stream.getTotalLength();
    juce::uint8 header[12];

    if (start < 0 || end < start + 12 || ! container_fields::readAt (stream, start, header, 12))
        return {};

    if (! container_fields::hasId (header, "FORM")
        || ! (container_fields::hasId (header + 8, "AIFF") || container_fields::hasId (header + 8, "AIFC")))
        return {};

    // As for WAV, the form's own size is not needed: the chunks are walked to the stream's end.
    auto position = start + 12;
    std::optional<PcmInputReader::Layout> common;
    juce::int64 dataStart = -1;
    juce::uint64 dataBytes = 0;
    ChunkHeaderReader headers (stream);

    while (! (common.has_value() && dataStart >= 0) && end - position >= 8)
    {
        juce::uint8 chunk[8];

        // As for WAV: zeros or junk where a chunk should start end the walk at once.
        if (! headers.read (position, chunk) || ! ChunkHeaderReader::isChunkId (chunk))
            return {};

        const auto size = container_fields::bigEndian32 (chunk + 4);
        const auto body = position + 8;
        const auto available = container_fields::bytesAfter (body, end);

        if (container_fields::hasId (chunk, "SSND") && dataStart < 0)
        {
            // An offset to the first sample and a block size, then the samples.
            juce::uint8 fields[8];

            if (size < 8 || ! container_fields::readAt (stream, body, fields, 8))
                return {};

            const auto offset = container_fields::bigEndian32 (fields);

            if (offset > size - 8)
                return {};

            const auto claimed = static_cast<juce::uint64> (size - 8 - offset);
            dataStart = body + 8 + static_cast<juce::int64> (offset);
            dataBytes = juce::jmin (claimed, container_fields::bytesAfter (dataStart, end));

            // A recording cut short: its samples run to the end, and nothing follows them.
            if (size > available)
                break;
        }
        else
        {
            if (size > available)
                return {};

            if (container_fields::hasId (chunk, "COMM") && ! common.has_value())
            {
                common = readCommonChunk (stream, body, size, refusal);

                if (! common.has_value())
                    return {};

                refusal = unreadableInputRefusal;
            }
        }

        // Chunks start on even offsets.
        position = body + static_cast<juce::int64> (size) + (size & 1);
    }

    if (! common.has_value() || dataStart < 0)
        return {};

    const auto frameBytes = static_cast<juce::uint64> (common->numChannels)
                          * PcmInputReader::bytesPerSample (common->bitsPerSample);
    common->dataStart = dataStart;
    common->numFrames = juce::jmin (common->numFrames, static_cast<juce::int64> (dataBytes / frameBytes));
    refusal.clear();
    return common;
}

juce::AudioFormatReader* AiffInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return PcmInputReader::create (sourceStream, getFormatName(), readLayout, deleteStreamIfOpeningFails);
}

OpenedInputFile AiffInputFormat::openReader (std::unique_ptr<juce::InputStream> stream)
{
    return PcmInputReader::open (std::move (stream), getFormatName(), readLayout);
}
