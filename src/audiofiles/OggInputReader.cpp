#include "audiofiles/OggInputReader.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/ReadBounds.h"
#include "audiofiles/VorbisSetupLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Across all links, as for one link's setup header: a chain must not multiply what its
// headers make the decoder build.
constexpr std::uint64_t mostEntriesInAllLinks = 4 * vorbis_setup_limits::mostEntriesInAll;
constexpr std::uint64_t mostLookupValuesInAllLinks = 4 * vorbis_setup_limits::mostLookupValuesInAll;
// What the granule positions of a link may leave out of what its packets decode to: the
// samples trimmed at its start and at its end, each less than the longest block.
constexpr juce::int64 mostTrimmedPerLink = 2 * 8192;
constexpr int chunkSize = 65536;
// Streams that one link starts together, remembered to tell their first pages found again: far
// more than a film with its sound tracks and subtitles carries.
constexpr size_t mostStreamsInALink = 64;
}

// What one pass over the pages found, before the decoder sees them.
struct OggInputReader::Survey
{
    int links = 0;
    // The samples the read links' audio packets decode to, counted from their block sizes.
    juce::int64 held = 0;
    // False unless every page's granule position tells where the decoder, reading in order,
    // stands after the page's last packet: only then does a seek by granules land where
    // reading through does.
    bool granulesAgree = true;

    // The link being read: where its samples start in held, the samples its first granule trims
    // from its start (-1 before one), and whether a page ended its stream.
    juce::int64 linkStart = 0, startTrim = -1;
    bool linkEnded = false;
    // On the page being read: the packets that end on it after the headers, and the samples
    // the last of them decodes to.
    int pagePackets = 0;
    juce::int64 lastPacketSamples = 0;

    void startLink()
    {
        linkStart = held;
        startTrim = -1;
        linkEnded = false;
    }

    void addPacket (juce::int64 samples)
    {
        held += samples;
        ++pagePackets;
        lastPacketSamples = samples;
    }

    // libvorbis believes the first granule that it meets in a link and trims the link's start
    // to it, by no more than that packet gives, then only counts on, trimming the end only at a
    // packet that ends the stream, again by no more than it gives; libvorbisfile seeks and
    // counts positions by the granules.
    void checkPage (const ogg_page& page, bool afterHeaders)
    {
        const auto granule = static_cast<juce::int64> (ogg_page_granulepos (&page));
        const auto endsStream = ogg_page_eos (&page) != 0;

        // The decoder trims at the end-of-stream packet, and goes on after it.
        if (linkEnded)
            granulesAgree = false;

        linkEnded = endsStream;

        // Where no packet ends, the granule is -1 (the headers' pages aside).
        if (pagePackets == 0)
        {
            granulesAgree = granulesAgree && (! afterHeaders || granule == -1);
            return;
        }

        const auto decoded = held - linkStart;

        if (granule < 0)
        {
            granulesAgree = false;
            return;
        }

        if (startTrim < 0)
        {
            // On a page that ends the stream, the first granule trims the link's end instead.
            startTrim = endsStream ? 0 : decoded - granule;

            if (startTrim < 0 || startTrim > lastPacketSamples)
                granulesAgree = false;
        }

        const auto endTrim = decoded - juce::jmax (juce::int64 { 0 }, startTrim) - granule;

        if (endTrim != 0 && ! (endsStream && endTrim > 0 && endTrim <= lastPacketSamples))
            granulesAgree = false;
    }

    // True when the stream's pages pass what the view may hold.
    bool tooManyPages = false;
};

OggInputReader::OggInputReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, "Ogg-Vorbis file"),
      streamStart (stream != nullptr ? juce::jmax (juce::int64 { 0 }, stream->getPosition()) : 0)
{
    // Decoded as floats; the sample size is the one the framework's Ogg reader reports.
    sampleRate = 0.0;
    lengthInSamples = 0;
    numChannels = 0;
    bitsPerSample = 16;
    usesFloatingPointData = true;

    open = input != nullptr && openStream();

    if (! open)
        closeDecoder();
}

OggInputReader::~OggInputReader()
{
    closeDecoder();
}

bool OggInputReader::openStream()
{
    // Reading at any position needs a stream that knows its length and can seek.
    const auto totalLength = input->getTotalLength();

    if (totalLength <= streamStart || ! input->setPosition (streamStart))
        return false;

    Survey survey;

    const bool surveyed = surveyLinks (survey);
    tooManyPages = survey.tooManyPages;

    if (! surveyed || survey.links < 1)
        return false;

    numChannels = static_cast<unsigned int> (firstChannels);
    sampleRate = static_cast<double> (firstRate);
    seekable = survey.granulesAgree && openDecoder (true);

    if (seekable)
    {
        // The granules give the length when the decoder found the links the pages hold and
        // the length they give agrees with what their packets decode to.
        juce::int64 total = 0;
        const auto links = ov_streams (&file);
        seekable = ov_seekable (&file) != 0 && links == survey.links;

        for (int link = 0; seekable && link < links; ++link)
        {
            const auto* info = ov_info (&file, link);
            const auto length = static_cast<juce::int64> (ov_pcm_total (&file, link));
            // A link whose granules start late (a capture of a live stream): libvorbisfile's
            // seek counts from its first granule, but goes on by the granules themselves, and
            // stops short.
            seekable = info != nullptr && info->channels == firstChannels && info->rate == firstRate && length >= 0
                    && file.pcmlengths != nullptr && file.pcmlengths[link * 2] == 0;
            total += length;
        }

        seekable = seekable && total > 0 && total <= survey.held && survey.held - total <= mostTrimmedPerLink * links;

        if (seekable)
        {
            lengthInSamples = total;
            // The first read seeks too: decoding on from the open decoder trims a link's start
            // otherwise than after a seek, and reads of a position must not depend on the reads before.
            decoderPosition = -1;
        }
    }

    if (! seekable)
    {
        // Counted once by decoding: at most what the packets can decode to.
        closeDecoder();

        if (! openDecoder (false))
            return false;

        lengthInSamples = countDecodedSamples (juce::jmin (survey.held, longestInput));
    }

    audioEnd = lengthInSamples;
    return lengthInSamples > 0;
}

bool OggInputReader::surveyLinks (Survey& survey)
{
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    ogg_stream_state stream;
    ogg_stream_init (&stream, 0);
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);

    juce::int64 offset = streamStart;
    std::uint64_t entries = 0, lookupValues = 0;
    int vorbisSerial = 0, headers = 0, linkFirstPage = 0;
    long lastSequence = -1;
    bool previousStarted = false, readable = true, ended = false, linkCounted = false, haveVorbis = false;
    // Whether the link's Vorbis stream has an audio packet: without one libvorbisfile's opening
    // can fail on the link, and leak what it built for it.
    bool linkHasAudio = false;
    // What the links before this one left of the granules' agreement: a link passed over has no say.
    bool granulesAgreeBefore = true;
    // The link's pages that carry nothing, left out of the view.
    juce::uint32 pagesLeftOut = 0;
    long previousBlock = 0;
    // The streams that the link's beginning-of-stream pages announced, and the Vorbis streams
    // read in earlier links: a serial used again cannot be told from the one before.
    std::vector<int> linkSerials, readSerials;

    const auto contains = [] (const std::vector<int>& serials, int serial)
    {
        return std::find (serials.begin(), serials.end(), serial) != serials.end();
    };

    // The stream, for the decoder, ends where this link starts; false when it is the first.
    const auto endBeforeLink = [&]
    {
        pages.keepPages (linkFirstPage);
        ended = true;
        readable = survey.links > 0;
    };

    // A link with headers but no audio: it decodes to nothing, so the decoder never meets it.
    const auto dropLinkWithoutAudio = [&]
    {
        if (! linkCounted || linkHasAudio)
            return;

        pages.keepPages (linkFirstPage);
        linkCounted = false;
        survey.granulesAgree = granulesAgreeBefore;

        // The next link with audio sets the layout.
        if (--survey.links == 0)
        {
            firstChannels = 0;
            firstRate = 0;
        }
    };

    while (! ended)
    {
        ogg_page page;
        const auto found = ogg_sync_pageseek (&sync, &page);

        if (found == 0)
        {
            auto* buffer = ogg_sync_buffer (&sync, chunkSize);
            const auto got = buffer != nullptr ? input->read (buffer, chunkSize) : 0;

            if (got <= 0 || ogg_sync_wrote (&sync, got) != 0)
                break;

            continue;
        }

        const auto pageStart = offset;
        offset += found < 0 ? -found : found;

        // Bytes skipped to the next page whose checksum holds.
        if (found < 0)
            continue;

        const auto serial = ogg_page_serialno (&page);
        // A stream's first page found again is no new stream.
        const auto startsStream = ogg_page_bos (&page) != 0 && ! contains (linkSerials, serial);

        // A page that starts a stream after one that did not: the next link.
        if (startsStream && ! previousStarted && ! linkSerials.empty())
        {
            const auto linkDropped = linkCounted && ! linkHasAudio;
            dropLinkWithoutAudio();

            // The link before never finished its headers, or enough links were read.
            if (linkCounted && survey.links >= mostLinks)
                linkFirstPage = pages.getNumPages();

            if ((! linkCounted && ! linkDropped) || survey.links >= mostLinks)
            {
                endBeforeLink();
                break;
            }

            linkFirstPage = pages.getNumPages();
            linkSerials.clear();
            haveVorbis = false;
            linkHasAudio = false;
            granulesAgreeBefore = survey.granulesAgree;
            pagesLeftOut = 0;
            headers = 0;
            linkCounted = false;
            previousBlock = 0;
            survey.startLink();
            lastSequence = -1;
            vorbis_comment_clear (&comment);
            vorbis_info_clear (&info);
            vorbis_info_init (&info);
            vorbis_comment_init (&comment);
        }

        if (ogg_page_bos (&page) == 0 || startsStream)
            previousStarted = startsStream;

        if (startsStream)
        {
            if (linkSerials.size() < mostStreamsInALink)
                linkSerials.push_back (serial);

            if (! haveVorbis && ! contains (readSerials, serial) && page.body_len >= 7
                && std::memcmp (page.body, "\x01vorbis", 7) == 0)
            {
                vorbisSerial = serial;
                haveVorbis = true;
                ogg_stream_reset_serialno (&stream, serial);
                readSerials.push_back (serial);
            }
        }

        if (! haveVorbis || serial != vorbisSerial)
        {
            // A link whose streams have all begun without a Vorbis one.
            if (ogg_page_bos (&page) == 0 && ! haveVorbis)
                endBeforeLink();

            continue;
        }

        // The Vorbis stream's pages, once each and in order, those after a page flagged as its
        // last too, as decoders read them.
        const auto sequence = ogg_page_pageno (&page);

        if (ogg_page_version (&page) != 0 || sequence <= lastSequence)
            continue;

        lastSequence = sequence;

        // However many there are, empty pages cost the decoder nothing.
        if (OggPageView::carriesNothing (page))
        {
            ++pagesLeftOut;
            continue;
        }

        // More pages than the view holds: refused rather than cut short.
        if (! pages.addPage (pageStart, page, pagesLeftOut))
        {
            survey.tooManyPages = true;
            readable = false;
            ended = true;
            break;
        }

        const auto audioPage = headers == 3;

        // Counted as the decoder will read it: where empty pages were left out, no gap.
        OggPageView::lowerSequence (page, pagesLeftOut);

        if (ogg_stream_pagein (&stream, &page) != 0)
            continue;

        ogg_packet packet;
        survey.pagePackets = 0;

        for (int result; ! ended && (result = ogg_stream_packetout (&stream, &packet)) != 0;)
        {
            // A gap (pages lost or renumbered): the packets around it are still counted, but libogg
            // dropped the one across it, which the granules after it count.
            if (result < 0)
            {
                survey.granulesAgree = false;
                continue;
            }

            if (headers < 3)
            {
                vorbis_setup_limits::Books books;
                const auto setupChecked = headers < 2
                    || vorbis_setup_limits::readBooks (packet.packet, static_cast<size_t> (juce::jmax (0L, packet.bytes)), books);
                entries += books.entries;
                lookupValues += books.lookupValues;

                if (! setupChecked || entries > mostEntriesInAllLinks || lookupValues > mostLookupValuesInAllLinks
                    || vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
                {
                    endBeforeLink();
                    break;
                }

                if (++headers < 3)
                    continue;

                if (survey.links == 0)
                {
                    firstChannels = info.channels;
                    firstRate = info.rate;
                }

                if (info.channels < 1 || info.channels != firstChannels || info.rate < 1 || info.rate != firstRate)
                {
                    endBeforeLink();
                    break;
                }

                ++survey.links;
                linkCounted = true;
                continue;
            }

            // Each audio packet after a link's first gives a quarter of the previous block and
            // a quarter of its own, as the decoder overlaps them; one that is not audio, which the
            // decoder passes over, gives none.
            const auto block = vorbis_packet_blocksize (&info, &packet);
            survey.addPacket (block > 0 && previousBlock > 0 ? previousBlock / 4 + block / 4 : 0);

            if (block > 0)
            {
                linkHasAudio = true;
                previousBlock = block;
            }
        }

        if (! ended)
            survey.checkPage (page, audioPage);
    }

    if (! ended)
        dropLinkWithoutAudio();

    // The data ended inside a link's headers.
    if (! ended && ! linkCounted)
        endBeforeLink();

    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    ogg_stream_clear (&stream);
    ogg_sync_clear (&sync);
    return readable;
}

bool OggInputReader::openDecoder (bool seekByGranules)
{
    closeDecoder();

    pages.setPosition (0);

    // Without a seek function libvorbisfile reads the stream in order, as it arrives.
    const ov_callbacks callbacks { readBytes, seekByGranules ? seekBytes : nullptr, nullptr, tellBytes };

    // The survey kept links without audio out of the view: opening by granules fails on them
    // and leaks what it built for the links before.
    if (ov_open_callbacks (this, &file, nullptr, 0, callbacks) != 0)
        return false;

    decoderOpen = true;
    decoderPosition = 0;
    return true;
}

void OggInputReader::closeDecoder()
{
    if (decoderOpen)
        ov_clear (&file);

    decoderOpen = false;
    decoderPosition = -1;
}

long OggInputReader::decodeNext (float**& decoded, int wanted)
{
    for (;;)
    {
        int link = -1;
        const auto got = ov_read_float (&file, &decoded, wanted, &link);

        // A hole in the data: the decoder goes on after it.
        if (got == OV_HOLE)
            continue;

        if (got <= 0)
            return got;

        // A link in another layout: its samples are no longer this stream's.
        const auto* info = ov_info (&file, -1);

        if (info == nullptr || info->channels != firstChannels || info->rate != firstRate)
            return 0;

        return juce::jmin (got, static_cast<long> (wanted));
    }
}

juce::int64 OggInputReader::countDecodedSamples (juce::int64 limit)
{
    juce::int64 counted = 0;

    while (counted < limit)
    {
        float** decoded = nullptr;
        const auto got = decodeNext (decoded, static_cast<int> (juce::jmin (limit - counted, juce::int64 { 4096 })));

        if (got <= 0)
            break;

        counted += got;
    }

    decoderPosition = counted;
    return counted;
}

bool OggInputReader::decodeUpTo (juce::int64 position)
{
    while (decoderPosition < position)
    {
        float** decoded = nullptr;
        const auto got = decodeNext (decoded, static_cast<int> (juce::jmin (position - decoderPosition, juce::int64 { 4096 })));

        if (got <= 0)
        {
            decoderPosition = -1;
            return false;
        }

        decoderPosition += got;
    }

    return true;
}

bool OggInputReader::moveDecoderTo (juce::int64 position)
{
    if (seekable)
    {
        decoderPosition = ov_pcm_seek (&file, position) == 0 ? position : -1;
        return decoderPosition == position;
    }

    // Decoding in order: back to the start for a read before the decoder's position.
    if ((decoderPosition < 0 || position < decoderPosition) && ! openDecoder (false))
        return false;

    return decodeUpTo (position);
}

bool OggInputReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    silenceOutsideFile (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                        lengthInSamples);

    if (! open)
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, juce::jmax (0, numSamples));
        return false;
    }

    // Reads that go on from the last one decode on, without a seek.
    while (numSamples > 0 && startSampleInFile < audioEnd
           && (startSampleInFile == decoderPosition || moveDecoderTo (startSampleInFile)))
    {
        const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (numSamples),
                                                          audioEnd - startSampleInFile));
        float** decoded = nullptr;
        const auto got = decodeNext (decoded, wanted);

        // Damage the decoder cannot pass: silence for the rest of this read.
        if (got < 0)
        {
            decoderPosition = -1;
            break;
        }

        // The data ran out: nothing from here on is audio.
        if (got == 0)
        {
            audioEnd = startSampleInFile;
            break;
        }

        const auto count = static_cast<int> (got);

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* destination = destChannels[c] + startOffsetInDestBuffer;

            if (c < static_cast<int> (numChannels))
                std::memcpy (destination, decoded[c], sizeof (float) * static_cast<size_t> (count));
            else
                std::memset (destination, 0, sizeof (int) * static_cast<size_t> (count));
        }

        decoderPosition = startSampleInFile + count;
        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    if (numSamples > 0)
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

    return true;
}

//==============================================================================
size_t OggInputReader::readBytes (void* buffer, size_t size, size_t count, void* reader)
{
    auto& self = *static_cast<OggInputReader*> (reader);

    if (size == 0 || count == 0)
        return 0;

    const auto wanted = juce::jmin (count, static_cast<size_t> (std::numeric_limits<int>::max()) / size);
    const auto got = self.pages.read (*self.input, buffer, static_cast<int> (wanted * size));
    return static_cast<size_t> (got) / size;
}

int OggInputReader::seekBytes (void* reader, ogg_int64_t offset, int whence)
{
    auto& self = *static_cast<OggInputReader*> (reader);
    const auto base = whence == SEEK_SET ? juce::int64 { 0 }
                    : whence == SEEK_CUR ? self.pages.getPosition()
                    : whence == SEEK_END ? self.pages.getTotalLength()
                                         : juce::int64 { -1 };

    if (base < 0 || (offset > 0 && offset > std::numeric_limits<juce::int64>::max() - base))
        return -1;

    // Only where the view holds bytes, so that the position told afterwards is the one asked for.
    return self.pages.setPosition (base + static_cast<juce::int64> (offset)) ? 0 : -1;
}

long OggInputReader::tellBytes (void* reader)
{
    return static_cast<long> (static_cast<OggInputReader*> (reader)->pages.getPosition());
}
