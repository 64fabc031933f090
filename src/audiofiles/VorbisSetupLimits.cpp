/*
 * Walks a setup packet's codebooks bit by bit without building them, adding each book's entries
 * and lookup values to running totals and stopping at the first field that runs past the packet or
 * total that passes its bound.
 */
#include "audiofiles/VorbisSetupLimits.h"

#include <cstring>

namespace vorbis_setup_limits
{
namespace
{
// Vorbis packs fields from the lowest bit of each byte up.
class Bits
{
public:
    Bits (const unsigned char* data, std::size_t bytes) noexcept : data (data), total (bytes * 8) {}

    // False once a field would run past the packet's end.
    bool read (int count, std::uint64_t& value) noexcept
    {
        // Bits come from the lowest bit of each byte first, into field bit 0 first; a count that
        // would pass the end reads nothing and moves nothing.
        if (count < 0 || count > 64 || total - position < static_cast<std::size_t> (count))
            return false;

        value = 0;

        for (int i = 0; i < count; ++i, ++position)
            value |= static_cast<std::uint64_t> ((data[position >> 3] >> (position & 7)) & 1u) << i;

        return true;
    }

    bool skip (std::uint64_t count) noexcept
    {
        if (count > total - position)
            return false;

        position += static_cast<std::size_t> (count);
        return true;
    }

private:
    const unsigned char* data;
    std::size_t total, position = 0;
};

// The width of value in bits: 10 needs 4, 0 needs 0.
int bitsFor (std::uint64_t value) noexcept
{
    int bits = 0;

    for (; value != 0; value >>= 1)
        ++bits;

    return bits;
}

// The largest r with r to the power of dimensions at most entries: a type 1 lookup's values.
std::uint64_t valuesPerDimension (std::uint64_t entries, std::uint64_t dimensions) noexcept
{
    if (dimensions == 0)
        return 0;

    // Each power stops growing once it passes entries: 81 entries in 4 dimensions gives 3, since
    // 3^4 = 81 but 4^4 = 256.
    std::uint64_t r = 0;

    for (;;)
    {
        std::uint64_t power = 1;
        const auto next = r + 1;

        for (std::uint64_t d = 0; d < dimensions && power <= entries; ++d)
            power *= next;

        if (power > entries)
            return r;

        r = next;
    }
}

bool readBook (Bits& bits, Books& books)
{
    std::uint64_t sync = 0, dimensions = 0, entries = 0, ordered = 0;

    if (! bits.read (24, sync) || sync != 0x564342 || ! bits.read (16, dimensions) || ! bits.read (24, entries)
        || entries > mostEntriesPerBook)
        return false;

    books.entries += entries;

    if (books.entries > mostEntriesInAll || ! bits.read (1, ordered))
        return false;

    if (ordered != 0)
    {
        std::uint64_t length = 0;

        if (! bits.read (5, length))
            return false;

        // Each run of entries has the next length up; no code is longer than 32 bits.
        for (std::uint64_t entry = 0, codeLength = length + 1; entry < entries; ++codeLength)
        {
            std::uint64_t run = 0;

            // Each run count is as wide as the entries left: with 10 entries and none yet coded, 4
            // bits; a run past the rest or a length past 32 fails.
            if (codeLength > 32 || ! bits.read (bitsFor (entries - entry), run) || run > entries - entry)
                return false;

            entry += run;
        }
    }
    else
    {
        std::uint64_t sparse = 0;

        if (! bits.read (1, sparse))
            return false;

        for (std::uint64_t entry = 0; entry < entries; ++entry)
        {
            std::uint64_t used = 1, length = 0;

            // Sparse books flag each entry as used; only used entries carry a 5-bit length.
            if ((sparse != 0 && ! bits.read (1, used)) || (used != 0 && ! bits.read (5, length)))
                return false;
        }
    }

    std::uint64_t lookup = 0;

    if (! bits.read (4, lookup) || lookup > 2)
        return false;

    if (lookup == 0)
        return true;

    std::uint64_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;

    if (! bits.read (32, minimum) || ! bits.read (32, delta) || ! bits.read (4, valueBits) || ! bits.read (1, sequence))
        return false;

    // Entries are at most 65,536 and dimensions fit in 16 bits, so their product cannot overflow
    // 64 bits.
    const auto unpacked = entries * dimensions;
    books.lookupValues += unpacked;

    if (unpacked > mostLookupValuesPerBook || books.lookupValues > mostLookupValuesInAll)
        return false;

    // Type 1 stores valuesPerDimension values, type 2 every unpacked one, each valueBits + 1 bits
    // wide.
    const auto values = lookup == 1 ? valuesPerDimension (entries, dimensions) : unpacked;
    return bits.skip (values * (valueBits + 1));
}
}

bool readBooks (const unsigned char* packet, std::size_t bytes, Books& books)
{
    books = {};

    if (packet == nullptr || bytes < 7 || std::memcmp (packet, "\x05vorbis", 7) != 0)
        return false;

    Bits bits (packet + 7, bytes - 7);
    std::uint64_t count = 0;

    if (! bits.read (8, count))
        return false;

    // Reads count + 1 books; books.count rises only after a book is read whole, and totals left by
    // a failure are partial.
    for (std::uint64_t book = 0; book <= count; ++book, ++books.count)
        if (! readBook (bits, books))
            return false;

    return true;
}
}
