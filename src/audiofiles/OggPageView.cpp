/*
 * Serves chosen pages of an Ogg input back to back as one stream. addPage appends index entries
 * whose view start is the running total of earlier page sizes. read finds the page holding the
 * position by binary search, loads it into one buffer, checks it again against its entry,
 * renumbers it and copies from it. loadedPage names the page the buffer holds, and readableEnd
 * falls to the start of the first page found changed.
 */
#include "audiofiles/OggPageView.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int pageHeaderBytes = 27;
// A header with 255 segments, each of 255 bytes.
constexpr int largestPageBytes = pageHeaderBytes + 255 + 255 * 255;
constexpr int sequenceOffset = 18;
constexpr int checksumOffset = 22;

juce::uint32 littleEndian32 (const unsigned char* bytes) noexcept
{
    return static_cast<juce::uint32> (bytes[0]) | (static_cast<juce::uint32> (bytes[1]) << 8)
         | (static_cast<juce::uint32> (bytes[2]) << 16) | (static_cast<juce::uint32> (bytes[3]) << 24);
}

juce::uint32 storedChecksum (const unsigned char* header) noexcept
{
    return littleEndian32 (header + checksumOffset);
}
}

// Allocated once at 27 + 255 + 255 * 255 = 65,307 bytes, so read needs no allocation for any page.
OggPageView::OggPageView()
    : pageBytes (static_cast<size_t> (largestPageBytes))
{
}

bool OggPageView::carriesNothing (const ogg_page& page) noexcept
{
    return page.header_len >= pageHeaderBytes && page.header[pageHeaderBytes - 1] == 0 && ogg_page_bos (&page) == 0
        && ogg_page_eos (&page) == 0;
}

// Each page's view start is the length before it: a 4,000-byte page then a 3,000-byte one start at
// 0 and 4,000, for a length of 7,000.
bool OggPageView::addPage (juce::int64 offset, const ogg_page& page, juce::uint32 pagesLeftOut)
{
    if (pages.size() >= static_cast<size_t> (mostPages))
        return false;

    const auto numBytes = static_cast<int> (page.header_len + page.body_len);
    pages.push_back ({ totalLength, offset, storedChecksum (page.header), pagesLeftOut, numBytes });
    totalLength += numBytes;
    readableEnd = totalLength;
    return true;
}

void OggPageView::keepPages (int numPages)
{
    if (numPages >= getNumPages())
        return;

    pages.resize (static_cast<size_t> (juce::jmax (0, numPages)));
    totalLength = pages.empty() ? 0 : pages.back().viewStart + pages.back().numBytes;
    readableEnd = totalLength;
    position = juce::jmin (position, totalLength);
    // The buffer may hold a dropped page whose index a later addPage reuses, so it must be loaded
    // again.
    loadedPage = -1;
}

bool OggPageView::setPosition (juce::int64 newPosition) noexcept
{
    if (newPosition < 0 || newPosition > totalLength)
        return false;

    position = newPosition;
    return true;
}

// With starts 0, 4,000 and 7,000, byte 5,000 finds the page at 4,000, the one before the first
// start above it.
size_t OggPageView::findPage (juce::int64 viewByte) const noexcept
{
    const auto after = std::upper_bound (pages.begin(), pages.end(), viewByte,
                                         [] (juce::int64 byte, const Page& page) { return byte < page.viewStart; });
    return static_cast<size_t> (after - pages.begin()) - 1;
}

bool OggPageView::loadPage (juce::InputStream& input, size_t index)
{
    const auto& page = pages[index];
    auto* bytes = pageBytes.data();

    if (! input.setPosition (page.fileOffset) || input.read (bytes, page.numBytes) != page.numBytes)
        return false;

    const auto segments = static_cast<int> (bytes[pageHeaderBytes - 1]);
    const auto headerBytes = pageHeaderBytes + segments;
    int bodyBytes = 0;

    for (int i = 0; i < segments; ++i)
        bodyBytes += bytes[pageHeaderBytes + i];

    if (std::memcmp (bytes, "OggS", 4) != 0 || headerBytes + bodyBytes != page.numBytes
        || storedChecksum (bytes) != page.checksum)
        return false;

    // libogg computes the checksum over the page with its field zeroed, and writes it there.
    ogg_page copy { bytes, headerBytes, bytes + headerBytes, bodyBytes };
    ogg_page_checksum_set (&copy);

    // ogg_page_checksum_set wrote the checksum computed over these bytes into the buffer, so a
    // body changed under an old checksum fails here.
    if (storedChecksum (bytes) != page.checksum)
        return false;

    lowerSequence (copy, page.pagesLeftOut);
    return true;
}

void OggPageView::lowerSequence (ogg_page& page, juce::uint32 pagesLeftOut) noexcept
{
    if (pagesLeftOut == 0 || page.header_len < pageHeaderBytes)
        return;

    // Sequence 10 with 3 pages left out becomes 7, written back little-endian into bytes 18 to 21.
    const auto sequence = littleEndian32 (page.header + sequenceOffset) - pagesLeftOut;

    for (int i = 0; i < 4; ++i)
        page.header[sequenceOffset + i] = static_cast<unsigned char> ((sequence >> (8 * i)) & 0xff);

    ogg_page_checksum_set (&page);
}

int OggPageView::read (juce::InputStream& input, void* destBuffer, int maxBytes)
{
    auto* destination = static_cast<unsigned char*> (destBuffer);
    int done = 0;

    while (done < maxBytes && position < readableEnd)
    {
        const auto index = findPage (position);

        if (static_cast<juce::int64> (index) != loadedPage)
        {
            loadedPage = -1;

            // Changed or cut short since it was checked: the view ends before it.
            if (! loadPage (input, index))
            {
                // Later reads stop at this page's start, so reads from here on return only the
                // bytes before it.
                readableEnd = pages[index].viewStart;
                break;
            }

            loadedPage = static_cast<juce::int64> (index);
        }

        const auto& page = pages[index];
        const auto inPage = static_cast<int> (position - page.viewStart);
        // At position 4,500 in the page starting at 4,000 with 3,000 bytes, up to 2,500 bytes are
        // copied from its byte 500.
        const auto count = juce::jmin (maxBytes - done, page.numBytes - inPage);
        std::memcpy (destination + done, pageBytes.data() + inPage, static_cast<size_t> (count));
        done += count;
        position += count;
    }

    return done;
}
