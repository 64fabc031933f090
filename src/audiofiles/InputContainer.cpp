#include "audiofiles/InputContainer.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Room for three of the longest MPEG frames (2,881 bytes) after some zero padding, and for
// the first Ogg pages.
constexpr int windowBytes = 16384;
// Zeros that a writer may leave before the first MPEG frame: after an ID3v2 tag, beyond its
// stated size, or at the start of an untagged file.
constexpr int mostPaddingBeforeFrames = 4096;
// Tags in a row before the audio: more is no file a writer makes.
constexpr int mostTags = 4;
constexpr int id3HeaderBytes = 10;
constexpr int mpegFramesToFind = 3;

bool startsWith (const juce::uint8* bytes, int available, const char* text, int length) noexcept
{
    return available >= length && std::memcmp (bytes, text, static_cast<size_t> (length)) == 0;
}

// Reads up to the window's size from the position; the bytes read.
int readWindow (juce::InputStream& stream, juce::int64 position, std::vector<juce::uint8>& window)
{
    if (! stream.setPosition (position))
        return 0;

    const auto size = static_cast<int> (window.size());
    int count = 0;

    while (count < size)
    {
        const auto got = stream.read (window.data() + count, size - count);

        if (got <= 0)
            break;

        count += got;
    }

    return count;
}

// The bytes of the ID3v2 tag at the start of the bytes (header, body and footer), or 0 when
// they hold no tag header.
juce::int64 id3TagBytes (const juce::uint8* bytes, int available) noexcept
{
    if (available < id3HeaderBytes || ! startsWith (bytes, available, "ID3", 3))
        return 0;

    const auto majorVersion = bytes[3];

    if (majorVersion < 2 || majorVersion > 4 || bytes[4] == 0xff)
        return 0;

    juce::int64 size = 0;

    for (int i = 6; i < 10; ++i)
    {
        if ((bytes[i] & 0x80) != 0)
            return 0;

        size = (size << 7) | bytes[i];
    }

    const bool footer = majorVersion == 4 && (bytes[5] & 0x10) != 0;
    return id3HeaderBytes + size + (footer ? id3HeaderBytes : 0);
}

// Three frame headers in a row from the offset, each where the previous frame ends.
bool holdsMpegFrames (const juce::uint8* bytes, int available, int offset) noexcept
{
    for (int frame = 0; frame < mpegFramesToFind; ++frame)
    {
        if (available - offset < 4)
            return false;

        const auto length = mpegAudioFrameBytes (bytes + offset);

        if (length == 0)
            return false;

        offset += length;
    }

    return true;
}

// Where three frame headers in a row start, past the zero padding before them; -1 when they do not.
int findMpegFrames (const juce::uint8* bytes, int available) noexcept
{
    int offset = 0;

    while (offset < juce::jmin (available, mostPaddingBeforeFrames) && bytes[offset] == 0)
        ++offset;

    return holdsMpegFrames (bytes, available, offset) ? offset : -1;
}

// Ogg pages from the position on: the beginning-of-stream pages come first, and the first
// packet of each names its codec. They are walked by their headers, without reading their
// bodies, so that a large one (a Skeleton index) is stepped over. A Vorbis stream among them
// is read, whatever streams come before or beside it (video, Skeleton, other codecs).
InputContainer recogniseOgg (juce::InputStream& stream, juce::int64 position, juce::int64 end)
{
    constexpr int pageHeaderBytes = 27;
    constexpr juce::uint8 beginningOfStream = 0x02;
    // Streams that one file starts together: far more than a film with its sound tracks and
    // subtitles carries.
    constexpr int mostBeginningPages = 32;
    bool otherCodec = false;

    for (int page = 0; page < mostBeginningPages; ++page)
    {
        std::array<juce::uint8, pageHeaderBytes + 255> header {};

        if (! stream.setPosition (position) || stream.read (header.data(), pageHeaderBytes) != pageHeaderBytes
            || ! startsWith (header.data(), pageHeaderBytes, "OggS", 4) || header[4] != 0
            || (header[5] & beginningOfStream) == 0)
            break;

        const int segments = header[26];

        if (stream.read (header.data() + pageHeaderBytes, segments) != segments)
            break;

        juce::int64 bodyBytes = 0;

        for (int i = 0; i < segments; ++i)
            bodyBytes += header[static_cast<size_t> (pageHeaderBytes + i)];

        std::array<juce::uint8, 8> body {};
        const auto inBody = stream.read (body.data(), static_cast<int> (juce::jmin (bodyBytes, juce::int64 { 8 })));
        position += pageHeaderBytes + segments + bodyBytes;

        // A page cut short by the file's end, or an empty one, names no codec.
        if (inBody <= 0 || (end >= 0 && position > end))
            break;

        if (startsWith (body.data(), inBody, "\x01vorbis", 7))
            return InputContainer::oggVorbis;

        // Opus, FLAC, Speex, Theora or any other codec: a stream, but not one of ours. A
        // Skeleton stream describes the others and carries no audio.
        if (! startsWith (body.data(), inBody, "fishead\0", 8))
            otherCodec = true;
    }

    return otherCodec ? InputContainer::unreadAudio : InputContainer::unknown;
}

// The container whose first bytes these are; tagged when ID3v2 tags came before them.
InputContainer recogniseAfterTags (const juce::uint8* bytes, int available, bool tagged) noexcept
{
    const auto hasForm = [bytes, available] (const char* container, const char* type)
    {
        return startsWith (bytes, available, container, 4) && available >= 12 && std::memcmp (bytes + 8, type, 4) == 0;
    };

    if (hasForm ("RIFF", "WAVE") || hasForm ("RF64", "WAVE"))
        return tagged ? InputContainer::unreadAudio : InputContainer::wav;

    if (hasForm ("FORM", "AIFF") || hasForm ("FORM", "AIFC"))
        return tagged ? InputContainer::unreadAudio : InputContainer::aiff;

    if (startsWith (bytes, available, "fLaC", 4))
        return InputContainer::flac;

    // Big-endian RIFF, Broadcast Wave 64, Sony Wave64 (its RIFF GUID) and Apple's CAF.
    static constexpr juce::uint8 wave64Riff[16] = { 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11,
                                                    0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };

    if (hasForm ("RIFX", "WAVE") || hasForm ("BW64", "WAVE")
        || startsWith (bytes, available, reinterpret_cast<const char*> (wave64Riff), 16)
        || startsWith (bytes, available, "caff\x00\x01", 6))
        return InputContainer::unreadAudio;

    return findMpegFrames (bytes, available) >= 0 ? InputContainer::mp3 : InputContainer::unknown;
}
}

int mpegAudioFrameBytes (const juce::uint8* header) noexcept
{
    // Bit rates in kbit/s by index 1 to 14: MPEG-1 layers I, II, III, then MPEG-2 and 2.5
    // layer I, and layers II and III.
    static constexpr std::array<std::array<int, 14>, 5> bitRates { {
        { 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
        { 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
        { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
        { 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
        { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
    } };
    static constexpr std::array<int, 3> mpeg1Rates { 44100, 48000, 32000 };

    if (header[0] != 0xff || (header[1] & 0xe0) != 0xe0)
        return 0;

    // Version: 0 is MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1. Layer: 1 is III, 3 is I.
    const int version = (header[1] >> 3) & 3;
    const int layerBits = (header[1] >> 1) & 3;
    const int bitRateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    const int padding = (header[2] >> 1) & 1;

    // Index 0 is the free format, whose frame length no header states; 15 is forbidden.
    if (version == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return 0;

    const bool mpeg1 = version == 3;
    const int layer = 4 - layerBits;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const int bitRate = 1000 * bitRates[static_cast<size_t> (table)][static_cast<size_t> (bitRateIndex - 1)];
    const int sampleRate = mpeg1Rates[static_cast<size_t> (rateIndex)] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));

    if (layer == 1)
        return (12 * bitRate / sampleRate + padding) * 4;

    // Layer III frames of MPEG-2 and 2.5 hold half as many samples.
    const int samplesPerFrameOver8 = layer == 3 && ! mpeg1 ? 72 : 144;
    return samplesPerFrameOver8 * bitRate / sampleRate + padding;
}

juce::int64 findEndOfId3v2Tags (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto end = stream.getTotalLength();
    // A tag's header says how far the tag reaches.
    std::vector<juce::uint8> header (static_cast<size_t> (id3HeaderBytes));
    auto position = start;

    for (int tags = 0;; ++tags)
    {
        const auto tagBytes = id3TagBytes (header.data(), readWindow (stream, position, header));

        if (tagBytes == 0)
            break;

        // The size is a claim: a tag that runs past the stream's end leaves nothing to read.
        if (tags == mostTags || (end >= 0 && tagBytes > end - position))
        {
            position = -1;
            break;
        }

        position += tagBytes;
    }

    stream.setPosition (start);
    return position;
}

namespace
{
// What the bytes from the stream's position on hold, and where the first of the three MPEG
// frames starts when they hold MP3 (-1 otherwise). Leaves the position where it was.
std::pair<InputContainer, juce::int64> recognise (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto audioStart = findEndOfId3v2Tags (stream);

    if (audioStart < 0)
        return { InputContainer::unknown, -1 };

    std::vector<juce::uint8> window (static_cast<size_t> (windowBytes));
    const auto available = readWindow (stream, audioStart, window);
    const auto tagged = audioStart != start;
    auto container = InputContainer::unknown;

    if (startsWith (window.data(), available, "OggS", 4))
    {
        container = recogniseOgg (stream, audioStart, stream.getTotalLength());

        if (tagged && container != InputContainer::unknown)
            container = InputContainer::unreadAudio;
    }
    else
    {
        container = recogniseAfterTags (window.data(), available, tagged);
    }

    stream.setPosition (start);
    return { container, container == InputContainer::mp3 ? audioStart + findMpegFrames (window.data(), available) : -1 };
}
}

InputContainer recogniseInputContainer (juce::InputStream& stream)
{
    return recognise (stream).first;
}

juce::int64 findMpegAudioStart (juce::InputStream& stream)
{
    return recognise (stream).second;
}
