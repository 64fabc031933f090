/*
 * Builds Ogg Vorbis byte streams with libogg and libvorbis, edits them page by page for tests, and
 * decodes them forwards with libvorbisfile. encode produces the pages; pageOffsets walks the page
 * headers and returns every page start plus the end. The stream-editing functions start from that
 * list or from audioPages, which keeps the Vorbis stream's pages after its two header pages. Edits
 * to header fields are followed by sealPage so the CRC matches again, while withAudioPagesDamaged
 * and withDamagedCopiesBefore leave the old CRC. The with... functions return a new block and
 * leave their argument as it was; setGranule, setEndsStream and sealPage change it in place.
 */
#include "support/OggStreams.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ogg_streams
{
namespace
{
const juce::uint8* bytesOf (const juce::MemoryBlock& ogg) { return static_cast<const juce::uint8*> (ogg.getData()); }

// The page's header and body point into the stream state's storage, so they are copied out before
// the next call on that stream.
void append (juce::MemoryBlock& out, const ogg_page& page)
{
    out.append (page.header, static_cast<size_t> (page.header_len));
    out.append (page.body, static_cast<size_t> (page.body_len));
}

// Writes the low bytes of value, lowest first: putLittle (out, 3, 2) gives the bytes 3, 0.
void putLittle (juce::MemoryOutputStream& out, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

// The packet points at the stream's bytes without copying them, so data must outlive the
// ogg_stream_packetin call, which copies them into the stream state.
ogg_packet packetOf (juce::MemoryOutputStream& data, bool first, bool last, ogg_int64_t number)
{
    ogg_packet packet {};
    packet.packet = static_cast<unsigned char*> (const_cast<void*> (data.getData()));
    packet.bytes = static_cast<long> (data.getDataSize());
    packet.b_o_s = first ? 1 : 0;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = 0;
    packet.packetno = number;
    return packet;
}

// Pages with the Skeleton head (first) or with one bone for the Vorbis stream and the end.
void skeletonHead (juce::MemoryBlock& out, ogg_stream_state& skeleton)
{
    juce::MemoryOutputStream head;
    // Eight bytes: the seven letters and their terminating zero. The whole packet is 8 + 2 + 2 + 4
    // × 8 + 20 = 64 bytes.
    head.write ("fishead", 8);
    putLittle (head, 3, 2);
    putLittle (head, 0, 2);
    putLittle (head, 0, 8); // presentation time
    putLittle (head, 1000, 8);
    putLittle (head, 0, 8); // base time
    putLittle (head, 1000, 8);
    for (int i = 0; i < 20; ++i)
        head.writeByte (0);

    auto packet = packetOf (head, true, false, 0);
    ogg_stream_packetin (&skeleton, &packet);
    ogg_page page;
    // Flushing puts the head alone on a page, which begins the Skeleton stream and precedes the
    // Vorbis identification page.
    while (ogg_stream_flush (&skeleton, &page) != 0)
        append (out, page);
}

void skeletonBone (juce::MemoryBlock& out, ogg_stream_state& skeleton, int vorbisSerial, int sampleRate)
{
    juce::MemoryOutputStream bone;
    bone.write ("fisbone", 8);
    // 44 is the distance from the end of the 8-byte identifier to the Content-Type text: 4 + 4 + 4
    // + 8 + 8 + 8 + 4 + 4 bytes.
    putLittle (bone, 44, 4);
    putLittle (bone, static_cast<juce::uint32> (vorbisSerial), 4);
    putLittle (bone, 3, 4);
    putLittle (bone, static_cast<juce::uint64> (sampleRate), 8);
    putLittle (bone, 1, 8);
    putLittle (bone, 0, 8);
    putLittle (bone, 2, 4);
    putLittle (bone, 0, 4); // granule shift and padding
    // 28 bytes: the text with its CR LF and no terminating zero.
    bone.write ("Content-Type: audio/vorbis\r\n", 28);

    auto packet = packetOf (bone, false, false, 1);
    ogg_stream_packetin (&skeleton, &packet);
    ogg_page page;
    while (ogg_stream_flush (&skeleton, &page) != 0)
        append (out, page);

    juce::MemoryOutputStream none;
    // An empty packet marked as the last ends the Skeleton stream on a page of its own.
    auto end = packetOf (none, false, true, 2);
    ogg_stream_packetin (&skeleton, &end);
    while (ogg_stream_flush (&skeleton, &page) != 0)
        append (out, page);
}

size_t readMemory (void* buffer, size_t size, size_t count, void* source)
{
    auto& in = *static_cast<juce::MemoryInputStream*> (source);
    // Returns whole items read, as fread does; a failed read counts as 0, which libvorbisfile
    // takes as the end of data.
    return static_cast<size_t> (juce::jmax (0, in.read (buffer, static_cast<int> (size * count)))) / size;
}
}

juce::MemoryBlock encode (const juce::AudioBuffer<float>& buffer, int sampleRate, const Encoding& encoding)
{
    vorbis_info info;
    vorbis_info_init (&info);

    if (vorbis_encode_init_vbr (&info, buffer.getNumChannels(), sampleRate, encoding.quality) != 0)
        throw std::runtime_error ("libvorbis refused the encoding");

    vorbis_comment comment;
    vorbis_comment_init (&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block block;
    vorbis_block_init (&dsp, &block);

    ogg_stream_state stream, skeleton;
    ogg_stream_init (&stream, encoding.serial);
    ogg_stream_init (&skeleton, encoding.serial + 1);

    juce::MemoryBlock out;
    ogg_page page;
    ogg_packet identification, comments, setup;
    // The three header packets come from the encoder; the comment block stays empty.
    vorbis_analysis_headerout (&dsp, &comment, &identification, &comments, &setup);

    if (encoding.skeleton)
        skeletonHead (out, skeleton);

    // The identification packet is flushed onto a page of its own that begins the Vorbis stream;
    // audioPages counts on this layout.
    ogg_stream_packetin (&stream, &identification);
    while (ogg_stream_flush (&stream, &page) != 0)
        append (out, page);

    if (encoding.setupHeader.getSize() > 0)
    {
        // Only the setup packet's pointer and length change, so its other fields stay the
        // encoder's; the bytes are copied into the stream at the packetin below.
        setup.packet = static_cast<unsigned char*> (const_cast<void*> (encoding.setupHeader.getData()));
        setup.bytes = static_cast<long> (encoding.setupHeader.getSize());
    }

    ogg_stream_packetin (&stream, &comments);
    ogg_stream_packetin (&stream, &setup);
    // Comment and setup headers are flushed together, so the audio starts on a fresh page.
    while (ogg_stream_flush (&stream, &page) != 0)
        append (out, page);

    if (encoding.skeleton)
        skeletonBone (out, skeleton, encoding.serial, sampleRate);

    const auto total = buffer.getNumSamples();
    constexpr int step = 1024;

    for (int done = 0;; done += step)
    {
        // Up to 1024 samples at a time; for 2500 samples the counts are 1024, 1024, 452, then
        // −572, which ends the input.
        const auto count = juce::jmin (step, total - done);

        if (count > 0)
        {
            auto** input = vorbis_analysis_buffer (&dsp, count);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                std::memcpy (input[c], buffer.getReadPointer (c, done), sizeof (float) * static_cast<size_t> (count));
        }

        // Writing 0 samples tells the encoder the input has ended, so its last blocks come out in
        // the same pass before the loop breaks.
        vorbis_analysis_wrote (&dsp, juce::jmax (0, count));

        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);
            ogg_packet packet;

            while (vorbis_bitrate_flushpacket (&dsp, &packet) == 1)
            {
                // Shifts every audio packet's granule, and so each audio page's, by the origin.
                packet.granulepos += encoding.granuleOrigin;
                ogg_stream_packetin (&stream, &packet);

                // With pageBytes set, a page is emitted once it holds about that many bytes; with
                // 0, libogg chooses.
                while ((encoding.pageBytes > 0 ? ogg_stream_pageout_fill (&stream, &page, encoding.pageBytes)
                                               : ogg_stream_pageout (&stream, &page)) != 0)
                    append (out, page);
            }
        }

        if (count <= 0)
            break;
    }

    // Whatever packets remain go out on final pages.
    while (ogg_stream_flush (&stream, &page) != 0)
        append (out, page);

    ogg_stream_clear (&stream);
    ogg_stream_clear (&skeleton);
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return out;
}

juce::MemoryBlock setupHeaderOfBooks (int books, juce::uint32 entries)
{
    // Fields go in from the lowest bit of each byte up.
    std::vector<juce::uint8> bytes { 5, 'v', 'o', 'r', 'b', 'i', 's' };
    // The packet is built bit by bit after type 5 and "vorbis": the codebook count minus one, then
    // each book. With 5 entries a book takes 24 + 16 + 24 + 1 + 5 + 3 + 4 = 77 bits, so two books
    // make 8 + 154 = 162 bits, 21 bytes after the first 7.
    int bit = 0;
    // bit runs across all calls; a zero byte is pushed each time it reaches a multiple of 8, and
    // each value bit, lowest first, is ORed in at bit % 8.
    const auto put = [&bytes, &bit] (juce::uint64 value, int count)
    {
        for (int i = 0; i < count; ++i, ++bit)
        {
            if (bit % 8 == 0)
                bytes.push_back (0);

            bytes.back() = static_cast<juce::uint8> (bytes.back() | (((value >> i) & 1) << (bit % 8)));
        }
    };

    int bitsForEntries = 0;
    // The bit width of entries: 5 (binary 101) needs 3 and 0 needs none.
    for (auto e = entries; e != 0; e >>= 1)
        ++bitsForEntries;

    put (static_cast<juce::uint64> (books - 1), 8);

    for (int book = 0; book < books; ++book)
    {
        put (0x564342, 24);
        put (1, 16);
        put (entries, 24);
        put (1, 1);       // ordered: one run of every entry at one length, long enough for them
        // The code length is stored as one less than bitsForEntries.
        put (static_cast<juce::uint64> (juce::jmax (0, bitsForEntries - 1)), 5);
        // The count of entries at that length, in bitsForEntries bits, covers every entry in one
        // run.
        put (entries, bitsForEntries);
        put (0, 4);       // no lookup table
    }

    return juce::MemoryBlock (bytes.data(), bytes.size());
}

std::vector<size_t> pageOffsets (const juce::MemoryBlock& ogg)
{
    std::vector<size_t> pages;
    const auto* bytes = bytesOf (ogg);
    size_t offset = 0;

    // Each page has a 27-byte fixed header whose byte 26 is the segment count, then that many
    // lacing values whose sum is the body size; the walk stops where "OggS" is not found.
    while (offset + 27 <= ogg.getSize() && std::memcmp (bytes + offset, "OggS", 4) == 0)
    {
        const auto segments = static_cast<size_t> (bytes[offset + 26]);
        size_t body = 0;

        // The extra bound keeps a truncated segment table from being read past the block's end.
        for (size_t i = 0; i < segments && offset + 27 + i < ogg.getSize(); ++i)
            body += bytes[offset + 27 + i];

        pages.push_back (offset);
        offset += 27 + segments + body;
    }

    // Stopping anywhere but the exact end means trailing bytes or a cut page.
    if (offset != ogg.getSize())
        throw std::runtime_error ("not a whole Ogg stream");

    // The end offset is kept so that pages[i + 1] − pages[i] is the size of page i for every page;
    // an empty block gives just {0}.
    pages.push_back (offset);
    return pages;
}

juce::int64 granuleOf (const juce::MemoryBlock& ogg, size_t pageOffset)
{
    juce::uint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytesOf (ogg)[pageOffset + 6 + static_cast<size_t> (i)];
    return static_cast<juce::int64> (value);
}

int serialOf (const juce::MemoryBlock& ogg, size_t pageOffset)
{
    juce::uint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytesOf (ogg)[pageOffset + 14 + static_cast<size_t> (i)];
    return static_cast<int> (value);
}

bool startsStream (const juce::MemoryBlock& ogg, size_t pageOffset)
{
    // Byte 5 holds the header flags: 1 continues a packet, 2 begins a stream, 4 ends one.
    return (bytesOf (ogg)[pageOffset + 5] & 2) != 0;
}

void sealPage (juce::MemoryBlock& ogg, size_t pageOffset)
{
    auto* bytes = static_cast<unsigned char*> (ogg.getData()) + pageOffset;
    const auto segments = static_cast<long> (bytes[26]);
    long body = 0;
    for (long i = 0; i < segments; ++i)
        body += bytes[27 + i];

    ogg_page page;
    // libogg's checksum routine takes a header and body pair, so both are pointed at the page in
    // place; it clears the stored CRC and writes the new one.
    page.header = bytes;
    page.header_len = 27 + segments;
    page.body = bytes + page.header_len;
    page.body_len = body;
    ogg_page_checksum_set (&page);
}

void setGranule (juce::MemoryBlock& ogg, size_t pageOffset, juce::int64 granule)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData()) + pageOffset;
    const auto value = static_cast<juce::uint64> (granule);

    for (int i = 0; i < 8; ++i)
        bytes[6 + i] = static_cast<juce::uint8> ((value >> (8 * i)) & 0xff);

    sealPage (ogg, pageOffset);
}

void setEndsStream (juce::MemoryBlock& ogg, size_t pageOffset, bool endsStream)
{
    auto& flags = static_cast<juce::uint8*> (ogg.getData())[pageOffset + 5];
    flags = static_cast<juce::uint8> (endsStream ? (flags | 4) : (flags & ~4));
    sealPage (ogg, pageOffset);
}

juce::MemoryBlock withSequenceJump (juce::MemoryBlock ogg, size_t audioPage, int shift)
{
    // Only the Vorbis stream's audio pages, from audioPage to the last, are renumbered; other
    // streams keep their numbers.
    const auto pages = audioPages (ogg);

    if (audioPage >= pages.size())
        throw std::runtime_error ("the stream has fewer audio pages");

    for (auto i = audioPage; i < pages.size(); ++i)
    {
        auto* sequence = static_cast<juce::uint8*> (ogg.getData()) + pages[i] + 18;
        juce::uint32 value = 0;
        for (int b = 3; b >= 0; --b)
            value = (value << 8) | sequence[b];

        // The sequence number is bytes 18 to 21; the addition wraps modulo 2^32, so a negative
        // shift steps backwards.
        value += static_cast<juce::uint32> (shift);
        for (int b = 0; b < 4; ++b)
            sequence[b] = static_cast<juce::uint8> ((value >> (8 * b)) & 0xff);

        sealPage (ogg, pages[i]);
    }

    return ogg;
}

std::vector<size_t> audioPages (const juce::MemoryBlock& ogg)
{
    const auto pages = pageOffsets (ogg);
    const auto* bytes = bytesOf (ogg);
    int vorbisSerial = -1;

    // The Vorbis stream is the first beginning page whose body, at byte 28 (the 27-byte header
    // plus one lacing value), starts with the identification packet; a page must exceed 35 bytes
    // to hold those 7 bytes there.
    for (size_t i = 0; i + 1 < pages.size() && vorbisSerial < 0; ++i)
        if (startsStream (ogg, pages[i]) && pages[i + 1] - pages[i] > 35
            && std::memcmp (bytes + pages[i] + 28, "\x01vorbis", 7) == 0)
            vorbisSerial = serialOf (ogg, pages[i]);

    // The encoder flushes the identification header onto a page of its own, and the other two
    // onto the next.
    std::vector<size_t> audio;
    int headerPages = 0;

    for (size_t i = 0; i + 1 < pages.size(); ++i)
    {
        if (serialOf (ogg, pages[i]) != vorbisSerial)
            continue;

        // The first two pages of that serial are its header pages and are skipped.
        if (headerPages < 2)
            ++headerPages;
        else
            audio.push_back (pages[i]);
    }

    return audio;
}

juce::MemoryBlock withAudioPagesDamaged (juce::MemoryBlock ogg, const std::vector<std::pair<size_t, size_t>>& changed)
{
    const auto pages = audioPages (ogg);

    for (const auto& [page, offset] : changed)
    {
        if (page >= pages.size())
            throw std::runtime_error ("the stream has fewer audio pages");

        // The byte's bits are flipped with a fixed mask and the CRC is not recomputed, so the page
        // no longer passes its check.
        static_cast<juce::uint8*> (ogg.getData())[pages[page] + offset] ^= 0x5a;
    }

    return ogg;
}

juce::MemoryBlock withSetupHeaderDamaged (juce::MemoryBlock ogg)
{
    const auto pages = pageOffsets (ogg);
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    // The file's second page is taken as the setup page, as encode lays it out without a Skeleton;
    // pages[2] is where that page ends.
    const auto setupPage = pages[1];
    const auto bodyStart = setupPage + 27 + bytes[setupPage + 26];

    if (bodyStart + 260 > pages[2])
        throw std::runtime_error ("the setup header's page is too short");

    // Bytes 200 to 259 of the setup page's body become 0xff, so that body must be at least 260
    // bytes long.
    for (auto i = bodyStart + 200; i < bodyStart + 260; ++i)
        bytes[i] = 0xff;

    // Resealing lets the page pass its CRC check, so the damage reaches the setup parser instead
    // of the page being dropped.
    sealPage (ogg, setupPage);
    return ogg;
}

juce::MemoryBlock otherCodecStream (const juce::MemoryBlock& head, int serial, int numPages, int packetBytes)
{
    ogg_stream_state stream;
    ogg_stream_init (&stream, serial);
    juce::MemoryBlock out;
    ogg_page page;

    juce::MemoryOutputStream first;
    first.write (head.getData(), head.getSize());
    // The head packet goes alone onto the beginning-of-stream page.
    auto packet = packetOf (first, true, false, 0);
    ogg_stream_packetin (&stream, &packet);
    while (ogg_stream_flush (&stream, &page) != 0)
        append (out, page);

    for (int i = 1; i <= numPages; ++i)
    {
        juce::MemoryOutputStream filler;
        // Filler bytes vary with page and position: with packetBytes 3, page 1 holds 1, 8, 15.
        for (int b = 0; b < packetBytes; ++b)
            filler.writeByte (static_cast<char> ((b * 7 + i) & 0xff));

        auto next = packetOf (filler, false, i == numPages, i);
        // Each filler page's granule is its page number, and the last packet ends the stream.
        next.granulepos = i;
        ogg_stream_packetin (&stream, &next);
        // Flushing after each packet starts every filler packet on a new page.
        while (ogg_stream_flush (&stream, &page) != 0)
            append (out, page);
    }

    ogg_stream_clear (&stream);
    return out;
}

juce::MemoryBlock multiplexed (const std::vector<juce::MemoryBlock>& streams)
{
    juce::MemoryBlock out;
    std::vector<std::vector<size_t>> pages;
    std::vector<size_t> next;

    for (const auto& stream : streams)
    {
        pages.push_back (pageOffsets (stream));
        size_t first = 0;

        // first counts the stream's leading beginning pages, stopping before the end offset; the
        // bytes before the first other page are appended stream after stream.
        while (first + 1 < pages.back().size() && startsStream (stream, pages.back()[first]))
            ++first;

        out.append (bytesOf (stream), pages.back()[first]);
        next.push_back (first);
    }

    // Round robin: each pass adds one page from every stream that has one left, until a pass adds
    // none. Streams A (a0 beginning, a1, a2) and B (b0 beginning, b1) give a0 b0 a1 b1 a2.
    for (bool more = true; more;)
    {
        more = false;

        for (size_t s = 0; s < streams.size(); ++s)
        {
            if (next[s] + 1 >= pages[s].size())
                continue;

            const auto start = pages[s][next[s]];
            out.append (bytesOf (streams[s]) + start, pages[s][next[s] + 1] - start);
            ++next[s];
            more = true;
        }
    }

    return out;
}

juce::MemoryBlock withPagesRepeated (const juce::MemoryBlock& ogg, const std::vector<size_t>& pageIndices)
{
    const auto pages = pageOffsets (ogg);
    const auto pageBytes = [&] (size_t i) { return std::make_pair (bytesOf (ogg) + pages[i], pages[i + 1] - pages[i]); };
    const auto repeated = [&] (size_t i) { return std::find (pageIndices.begin(), pageIndices.end(), i) != pageIndices.end(); };
    juce::MemoryBlock out;

    for (size_t i = 0; i + 1 < pages.size(); ++i)
    {
        const auto [bytes, size] = pageBytes (i);
        out.append (bytes, size);

        if (repeated (i))
            out.append (bytes, size);

        // A listed page comes back again after the page two later: for index 3 the order is 3, 3,
        // 4, 5, 3, 6.
        if (i >= 2 && repeated (i - 2))
        {
            const auto [earlier, earlierSize] = pageBytes (i - 2);
            out.append (earlier, earlierSize);
        }
    }

    return out;
}

juce::MemoryBlock withDamagedCopiesBefore (const juce::MemoryBlock& ogg, const std::vector<size_t>& pageIndices)
{
    const auto pages = pageOffsets (ogg);
    juce::MemoryBlock out;

    for (size_t i = 0; i + 1 < pages.size(); ++i)
    {
        const juce::MemoryBlock page (bytesOf (ogg) + pages[i], pages[i + 1] - pages[i]);

        if (std::find (pageIndices.begin(), pageIndices.end(), i) != pageIndices.end())
        {
            auto copy = page;
            // The copy's last byte changes and its CRC does not, so it fails the check while the
            // intact page follows.
            copy[copy.getSize() - 1] = static_cast<char> (copy[copy.getSize() - 1] ^ 0x5a);
            out.append (copy.getData(), copy.getSize());
        }

        out.append (page.getData(), page.getSize());
    }

    return out;
}

juce::MemoryBlock withPagesInserted (const juce::MemoryBlock& ogg, const std::vector<std::pair<int, int>>& countAfterPage,
                                     Inserted kind)
{
    const auto emptyPackets = kind == Inserted::emptyPackets;
    const auto pages = pageOffsets (ogg);
    const auto audio = audioPages (ogg);

    if (audio.empty())
        throw std::runtime_error ("the stream has no audio pages");

    const auto serial = serialOf (ogg, audio[0]);
    const auto* bytes = bytesOf (ogg);
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream (out, false);
    juce::uint32 inserted = 0;
    int vorbisPages = 0;

    for (size_t i = 0; i + 1 < pages.size(); ++i)
    {
        juce::MemoryBlock page (bytes + pages[i], pages[i + 1] - pages[i]);

        // Pages of other streams pass through unchanged; only Vorbis pages are renumbered and may
        // be followed by insertions.
        if (serialOf (ogg, pages[i]) != serial)
        {
            stream.write (page.getData(), page.getSize());
            continue;
        }

        // Renumbered after the pages put in before it.
        auto* header = static_cast<juce::uint8*> (page.getData());
        juce::uint32 sequence = 0;
        for (int b = 3; b >= 0; --b)
            sequence = (sequence << 8) | header[18 + b];
        // inserted counts the pages put in so far, so each later Vorbis page's sequence number
        // rises by that many.
        sequence += inserted;
        for (int b = 0; b < 4; ++b)
            header[18 + b] = static_cast<juce::uint8> ((sequence >> (8 * b)) & 0xff);
        // Resealing works on the copied page at offset 0, leaving ogg untouched.
        sealPage (page, 0);
        stream.write (page.getData(), page.getSize());

        // The setup header's page is the second; audio pages count from 0 after it.
        const auto index = vorbisPages++ - 2;
        // The last lacing value of the page just written; 255 means its last packet goes on past
        // the page.
        const auto lastLacing = header[27 + header[26] - 1];

        for (const auto& [after, count] : countAfterPage)
        {
            if (after != index)
                continue;

            for (int k = 0; k < count; ++k)
            {
                // The initializer zeroes every byte after "OggS", including the version, the CRC
                // and, for emptyPackets, the single lacing value at byte 27.
                juce::uint8 added[28] = { 'O', 'g', 'g', 'S', 0 };
                // Continued where the page before ends inside a packet.
                added[5] = lastLacing == 255 && ! emptyPackets ? 1 : 0;
                if (kind == Inserted::emptyPagesWithoutGranule)
                    std::memset (added + 6, 0xff, 8);
                else
                    std::memcpy (added + 6, header + 6, 8);
                std::memcpy (added + 14, header + 14, 4);
                // Inserted pages take the numbers after the page they follow: two after sequence 5
                // get 6 and 7, and the next Vorbis page moves up by 2.
                const auto number = sequence + static_cast<juce::uint32> (k) + 1;
                for (int b = 0; b < 4; ++b)
                    added[18 + b] = static_cast<juce::uint8> ((number >> (8 * b)) & 0xff);
                added[26] = emptyPackets ? 1 : 0;

                // An empty page is the 27-byte header alone; an empty packet adds one lacing value
                // of 0, making 28 bytes.
                const auto size = emptyPackets ? size_t { 28 } : size_t { 27 };

                ogg_page addedPage { added, static_cast<long> (size), added + size, 0 };
                ogg_page_checksum_set (&addedPage);
                stream.write (added, size);
            }

            // Several entries for the same index each add their pages and their count.
            inserted += static_cast<juce::uint32> (count);
        }
    }

    // Flushing makes out hold exactly the bytes written before it is returned.
    stream.flush();
    return out;
}

juce::MemoryBlock withoutPage (const juce::MemoryBlock& ogg, size_t pageOffset)
{
    const auto pages = pageOffsets (ogg);
    const auto at = std::find (pages.begin(), pages.end(), pageOffset);

    // The offset must be a page's start; the end offset is not a page.
    if (at == pages.end() || at + 1 == pages.end())
        throw std::runtime_error ("no page at the offset");

    juce::MemoryBlock out (ogg.getData(), pageOffset);
    out.append (bytesOf (ogg) + *(at + 1), ogg.getSize() - *(at + 1));
    return out;
}

std::vector<std::vector<float>> decodeInOrder (const juce::MemoryBlock& ogg)
{
    juce::MemoryInputStream in (ogg, false);
    // With no seek, close or tell callback, libvorbisfile opens the stream as unseekable and reads
    // forwards only.
    const ov_callbacks callbacks { readMemory, nullptr, nullptr, nullptr };
    OggVorbis_File file;

    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
        throw std::runtime_error ("libvorbisfile does not open the stream");

    // The channel count and rate of the first link are kept to notice a link that changes them.
    const auto* first = ov_info (&file, -1);
    const auto channels = first->channels;
    const auto rate = first->rate;
    std::vector<std::vector<float>> decoded (static_cast<size_t> (channels));

    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        // Up to 4096 samples per channel per call, with pcm pointing at one array per channel.
        const auto got = ov_read_float (&file, &pcm, 4096, &link);

        if (got == OV_HOLE)
            continue;

        const auto* now = ov_info (&file, -1);

        // Zero ends the data and a negative value is an error; either, or a link with other
        // channels or rate, ends decoding with what was gathered.
        if (got <= 0 || now == nullptr || now->channels != channels || now->rate != rate)
            break;

        for (int c = 0; c < channels; ++c)
            decoded[static_cast<size_t> (c)].insert (decoded[static_cast<size_t> (c)].end(), pcm[c], pcm[c] + got);
    }

    ov_clear (&file);
    return decoded;
}
}
