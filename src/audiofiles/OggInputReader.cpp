#include "audiofiles/OggInputReader.h"

#include "audiofiles/ReadBounds.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
bool matches (const vorbis_info* link, const vorbis_info& first) noexcept
{
    return link != nullptr && link->channels == first.channels && link->rate == first.rate;
}
}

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
}

OggInputReader::~OggInputReader()
{
    if (decoderOpen)
        ov_clear (&file);
}

bool OggInputReader::openStream()
{
    // Reading at any position needs a stream that knows its length and can seek; without
    // that the length is unknown and libvorbisfile reads only forwards.
    const auto totalLength = input->getTotalLength();

    if (totalLength <= streamStart || ! input->setPosition (streamStart))
        return false;

    const ov_callbacks callbacks { readBytes, seekBytes, nullptr, tellBytes };

    if (ov_open_callbacks (this, &file, nullptr, 0, callbacks) != 0)
        return false;

    decoderOpen = true;

    const auto* first = ov_info (&file, 0);

    if (ov_seekable (&file) == 0 || first == nullptr || first->channels < 1 || first->rate < 1)
        return false;

    const auto links = ov_streams (&file);
    usableLinks = 1;

    while (usableLinks < links && matches (ov_info (&file, usableLinks), *first))
        ++usableLinks;

    // A link's length comes from its last granule position, which a damaged page can set to
    // anything: what its packets decode to bounds it.
    const auto held = countPacketSamples();
    juce::int64 length = 0;

    for (int link = 0; link < usableLinks; ++link)
        length += juce::jlimit (juce::int64 { 0 }, held[static_cast<size_t> (link)],
                                 static_cast<juce::int64> (ov_pcm_total (&file, link)));

    numChannels = static_cast<unsigned int> (first->channels);
    sampleRate = static_cast<double> (first->rate);
    lengthInSamples = length;
    audioEnd = lengthInSamples;
    return lengthInSamples > 0;
}

std::vector<juce::int64> OggInputReader::countPacketSamples()
{
    // Reads the pages without decoding: each audio packet after a link's first gives a quarter
    // of the previous block and a quarter of its own, as the decoder overlaps them.
    std::vector<juce::int64> held (static_cast<size_t> (usableLinks), 0);
    const auto resumeAt = input->getPosition();

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    ogg_stream_state stream;
    ogg_stream_init (&stream, static_cast<int> (ov_serialnumber (&file, 0)));
    int link = 0;
    long previousBlock = 0;
    constexpr int chunk = 65536;

    if (input->setPosition (streamStart))
    {
        for (;;)
        {
            ogg_page page;
            const auto found = ogg_sync_pageout (&sync, &page);

            if (found == 0)
            {
                auto* buffer = ogg_sync_buffer (&sync, chunk);
                const auto got = buffer != nullptr ? input->read (buffer, chunk) : 0;

                if (got <= 0 || ogg_sync_wrote (&sync, got) != 0)
                    break;

                continue;
            }

            // Bytes skipped to the next page.
            if (found < 0)
                continue;

            const auto serial = ogg_page_serialno (&page);

            if (ogg_page_bos (&page) != 0 && serial != stream.serialno && link + 1 < ov_streams (&file)
                && serial == ov_serialnumber (&file, link + 1))
            {
                if (++link >= usableLinks)
                    break;

                ogg_stream_reset_serialno (&stream, serial);
                previousBlock = 0;
            }

            // Pages of other streams in the link are not ours to count.
            if (ogg_stream_pagein (&stream, &page) != 0)
                continue;

            ogg_packet packet;

            for (int result; (result = ogg_stream_packetout (&stream, &packet)) != 0;)
            {
                // A gap: the packets around it are still counted.
                if (result < 0)
                    continue;

                const auto block = vorbis_packet_blocksize (ov_info (&file, link), &packet);

                if (block <= 0)
                    continue;

                if (previousBlock > 0)
                    held[static_cast<size_t> (link)] += previousBlock / 4 + block / 4;

                previousBlock = block;
            }
        }
    }

    ogg_stream_clear (&stream);
    ogg_sync_clear (&sync);

    // libvorbisfile takes the stream to be where it left it.
    input->setPosition (resumeAt);
    return held;
}

bool OggInputReader::moveDecoderTo (juce::int64 position)
{
    return ov_pcm_tell (&file) == position || ov_pcm_seek (&file, position) == 0;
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

    while (numSamples > 0 && startSampleInFile < audioEnd && moveDecoderTo (startSampleInFile))
    {
        const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (numSamples),
                                                          audioEnd - startSampleInFile));
        float** decoded = nullptr;
        int link = -1;
        const auto got = ov_read_float (&file, &decoded, wanted, &link);

        // A hole or a damaged packet: silence for the rest of this read.
        if (got < 0)
            break;

        // The data ran out, or the decoder went on into a link that differs from the first:
        // its samples have another layout, and nothing from here on is audio.
        if (got == 0 || link < 0 || link >= usableLinks || ! matches (ov_info (&file, -1), *ov_info (&file, 0)))
        {
            audioEnd = startSampleInFile;
            break;
        }

        const auto count = static_cast<int> (juce::jmin (got, static_cast<long> (wanted)));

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
    const auto got = self.input->read (buffer, static_cast<int> (wanted * size));
    return got > 0 ? static_cast<size_t> (got) / size : 0;
}

int OggInputReader::seekBytes (void* reader, ogg_int64_t offset, int whence)
{
    auto& self = *static_cast<OggInputReader*> (reader);
    auto& in = *self.input;
    const auto base = whence == SEEK_SET ? self.streamStart
                    : whence == SEEK_CUR ? in.getPosition()
                    : whence == SEEK_END ? in.getTotalLength()
                                         : juce::int64 { -1 };

    if (base < 0 || (offset > 0 && offset > std::numeric_limits<juce::int64>::max() - base))
        return -1;

    const auto target = base + static_cast<juce::int64> (offset);

    if (target < self.streamStart)
        return -1;

    return in.setPosition (target) ? 0 : -1;
}

long OggInputReader::tellBytes (void* reader)
{
    auto& self = *static_cast<OggInputReader*> (reader);
    return static_cast<long> (self.input->getPosition() - self.streamStart);
}
