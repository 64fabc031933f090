#pragma once

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

#include <vector>

// The pages of an Ogg file that were checked and kept, one logical stream at a time, seen as a
// file of their own: the decoder reads only these bytes, never another stream's page, a
// repeated page or bytes between pages. Each page is checked again as it is read, so that a
// file changed while it is open ends the view there instead of reaching the decoder. Pages that
// carry nothing may be left out: the pages after them are served with their sequence numbers
// lowered to close the gap, so that libogg sees no lost data where there was none.
class OggPageView
{
public:
    // Far above the pages of the longest input a file may hold (about 15 hours of Vorbis at its
    // highest rate), while the index stays within some tens of megabytes.
    static constexpr int mostPages = 1 << 20;

    OggPageView();

    // Adds a page that lies at the offset of the input, to be served with its sequence number
    // lowered by the pages of its stream left out before it; false, adding nothing, once the
    // view holds mostPages.
    bool addPage (juce::int64 offset, const ogg_page& page, juce::uint32 pagesLeftOut = 0);

    // True for a page that changes nothing in libogg's stream state but its sequence number:
    // no segments, so no packet data and no granule that a packet could take, and no flag
    // that begins or ends the stream.
    static bool carriesNothing (const ogg_page& page) noexcept;
    // Lowers the page's sequence number by the pages of its stream left out before it, and sets
    // its checksum again: as the view serves it.
    static void lowerSequence (ogg_page& page, juce::uint32 pagesLeftOut) noexcept;

    int getNumPages() const noexcept { return static_cast<int> (pages.size()); }
    // Drops the pages from the index on.
    void keepPages (int numPages);

    // The view's size in bytes, and where its reads stop: the size, or the start of a page that
    // no longer reads as it was found.
    juce::int64 getTotalLength() const noexcept { return totalLength; }
    juce::int64 getReadableEnd() const noexcept { return readableEnd; }

    juce::int64 getPosition() const noexcept { return position; }
    // False, leaving the position, for one outside the view.
    bool setPosition (juce::int64 newPosition) noexcept;

    // Reads from the position through the input, page by page; the bytes read. Allocates nothing.
    int read (juce::InputStream& input, void* destBuffer, int maxBytes);

private:
    struct Page
    {
        juce::int64 viewStart;
        juce::int64 fileOffset;
        juce::uint32 checksum;
        juce::uint32 pagesLeftOut;
        int numBytes;
    };

    // The index of the page that holds the view's byte.
    size_t findPage (juce::int64 viewByte) const noexcept;
    // Reads the page into the buffer and checks it against the index, then renumbers it; false
    // when it differs.
    bool loadPage (juce::InputStream& input, size_t index);

    std::vector<Page> pages;
    // The largest page that Ogg's framing allows.
    std::vector<unsigned char> pageBytes;
    juce::int64 loadedPage = -1;
    juce::int64 totalLength = 0, readableEnd = 0, position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggPageView)
};
