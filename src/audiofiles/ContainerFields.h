#pragma once

#include <juce_core/juce_core.h>

// Reading the fixed fields of a chunked container (RIFF, IFF) at known offsets, so that its
// parsers read no more than the few bytes they check.
namespace container_fields
{
// Reads exactly count bytes at the position; false when the stream holds fewer.
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int count);

bool hasId (const juce::uint8* bytes, const char* id) noexcept;

juce::uint32 littleEndian16 (const juce::uint8* bytes) noexcept;
juce::uint32 littleEndian32 (const juce::uint8* bytes) noexcept;
juce::uint64 littleEndian64 (const juce::uint8* bytes) noexcept;
juce::uint32 bigEndian16 (const juce::uint8* bytes) noexcept;
juce::uint32 bigEndian32 (const juce::uint8* bytes) noexcept;
juce::uint64 bigEndian64 (const juce::uint8* bytes) noexcept;

// The bytes a chunk whose body starts at bodyStart may claim: those up to the stream's end.
juce::uint64 bytesAfter (juce::int64 bodyStart, juce::int64 streamEnd) noexcept;
}
