#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Reads the 8-byte chunk headers (id and size) of a RIFF or IFF container through one buffer,
// so that a walk over a run of small chunks costs a stream read per buffer, not per chunk.
class ChunkHeaderReader
{
public:
    explicit ChunkHeaderReader (juce::InputStream& streamToRead);

    // The header at the position; false when the stream holds fewer than 8 bytes there.
    bool read (juce::int64 position, juce::uint8 (&header)[8]);

    // A chunk id is four printable ASCII characters; zeros or other bytes where a header
    // should be are no chunk, whatever size they give.
    static bool isChunkId (const juce::uint8* id) noexcept;

private:
    juce::InputStream& stream;
    std::vector<juce::uint8> buffer;
    juce::int64 bufferStart = 0;
    int bufferedBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (ChunkHeaderReader)
};
