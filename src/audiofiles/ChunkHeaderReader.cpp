/*
 * Reads 8-byte chunk headers through a 64 KiB window of the stream. A walk over many small chunks
 * then costs one stream read per window instead of a seek and read per header. isChunkId tells
 * four printable ASCII id bytes from zeros or junk.
 */
#include "audiofiles/ChunkHeaderReader.h"

#include <cstring>

namespace
{
constexpr int bufferBytes = 65536;
constexpr int headerBytes = 8;
}

ChunkHeaderReader::ChunkHeaderReader (juce::InputStream& streamToRead)
    : stream (streamToRead), buffer (static_cast<size_t> (bufferBytes))
{
}

bool ChunkHeaderReader::read (juce::int64 position, juce::uint8 (&header)[8])
{
    // A header is served from the window only if all 8 bytes lie inside it. With bufferStart 0 and
    // 100 bytes buffered, positions 0 to 92 qualify.
    const bool buffered = position >= bufferStart && position - bufferStart <= bufferedBytes - headerBytes;

    if (! buffered)
    {
        bufferStart = position;
        bufferedBytes = 0;

        if (! stream.setPosition (position))
            return false;

        // Fills until the window is full or the stream gives nothing more. Near the end of the
        // stream, bufferedBytes is left below 65536.
        while (bufferedBytes < bufferBytes)
        {
            const auto got = stream.read (buffer.data() + bufferedBytes, bufferBytes - bufferedBytes);

            if (got <= 0)
                break;

            bufferedBytes += got;
        }

        // Fewer than 8 bytes from position means there is no whole header there.
        if (bufferedBytes < headerBytes)
            return false;
    }

    std::memcpy (header, buffer.data() + (position - bufferStart), headerBytes);
    return true;
}

bool ChunkHeaderReader::isChunkId (const juce::uint8* id) noexcept
{
    // Each of the four bytes must lie from 0x20 to 0x7e: printable ASCII, including space.
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;

    return true;
}
