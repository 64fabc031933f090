/*
 * Decodes the fixed-width fields of chunked containers from raw bytes, and reads bytes from a
 * stream at absolute positions. Each multi-byte decoder joins two halves of the next smaller
 * width, so the 64-bit ones rest on the 32-bit and 16-bit ones.
 */
#include "audiofiles/ContainerFields.h"

#include <cstring>

namespace container_fields
{
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int count)
{
    // A failed seek stops before any read, and a read one byte short still counts as failure.
    return stream.setPosition (position) && stream.read (destination, count) == count;
}

bool hasId (const juce::uint8* bytes, const char* id) noexcept
{
    return std::memcmp (bytes, id, 4) == 0;
}

juce::uint32 littleEndian16 (const juce::uint8* bytes) noexcept
{
    return static_cast<juce::uint32> (bytes[0]) | (static_cast<juce::uint32> (bytes[1]) << 8);
}

juce::uint32 littleEndian32 (const juce::uint8* bytes) noexcept
{
    // Bytes 01 02 03 04 give 0x04030201.
    return littleEndian16 (bytes) | (littleEndian16 (bytes + 2) << 16);
}

juce::uint64 littleEndian64 (const juce::uint8* bytes) noexcept
{
    return static_cast<juce::uint64> (littleEndian32 (bytes)) | (static_cast<juce::uint64> (littleEndian32 (bytes + 4)) << 32);
}

juce::uint32 bigEndian16 (const juce::uint8* bytes) noexcept
{
    return (static_cast<juce::uint32> (bytes[0]) << 8) | static_cast<juce::uint32> (bytes[1]);
}

juce::uint32 bigEndian32 (const juce::uint8* bytes) noexcept
{
    return (bigEndian16 (bytes) << 16) | bigEndian16 (bytes + 2);
}

juce::uint64 bigEndian64 (const juce::uint8* bytes) noexcept
{
    return (static_cast<juce::uint64> (bigEndian32 (bytes)) << 32) | static_cast<juce::uint64> (bigEndian32 (bytes + 4));
}

juce::uint64 bytesAfter (juce::int64 bodyStart, juce::int64 streamEnd) noexcept
{
    // An end at or before bodyStart, e.g. end 100 with body 108, gives 0 rather than a wrapped
    // unsigned difference.
    return streamEnd > bodyStart ? static_cast<juce::uint64> (streamEnd - bodyStart) : 0;
}
}
