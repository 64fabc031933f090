#pragma once

#include <cstddef>
#include <cstdint>

// Checks a Vorbis setup header's codebooks before libvorbis builds them: it allocates and fills
// tables as large as each codebook's declared entries, which a few bits of a header can set to
// millions, so a small file could cost seconds and gigabytes on every open.
namespace vorbis_setup_limits
{
// Ten times what encoders write: oggenc's books hold at most 6,561 entries (and 52,488 lookup
// values), about 20,000 entries (and 86,000 values) in all, at every quality and rate.
constexpr std::uint32_t mostEntriesPerBook = 65536;
constexpr std::uint64_t mostEntriesInAll = 262144;
// Values a lookup table unpacks to (entries times dimensions), per book and in all.
constexpr std::uint64_t mostLookupValuesPerBook = 524288;
constexpr std::uint64_t mostLookupValuesInAll = 1048576;

struct Books
{
    int count = 0;
    std::uint64_t entries = 0, lookupValues = 0;
};

// Reads the codebooks of a setup header packet ("\x05vorbis" and what follows). False when the
// packet is not one, ends inside a codebook, or a codebook passes the bounds above.
bool readBooks (const unsigned char* packet, std::size_t bytes, Books& books);
}
