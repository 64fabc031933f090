#pragma once

#include "audiofiles/OggPageView.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vorbis/vorbisfile.h>

// Reads an Ogg Vorbis stream through libvorbisfile. Before the decoder sees the file, one pass
// over its pages keeps, in each chained link, the pages of the first Vorbis stream whose
// checksums hold, each once and in the order of their sequence numbers, and checks every link's
// headers (codebooks bounded, see VorbisSetupLimits). The decoder reads only the kept pages (see
// OggPageView): no other stream's page, no repeated or damaged one. The audio ends before the
// first link that cannot be read, that differs from the first in channel count or rate, or that
// passes the bound on links; a link without audio is passed over, and a stream of more pages
// than the view holds is refused. Where every page's granule position agrees with what its
// link's packets decode to up to it, reads seek by them; where one does not (damaged, missing or
// renumbered pages, granules or end-of-stream flags that disagree), the length is counted once
// by decoding, and reads decode in order from the start, as a player would.
class OggInputReader : public juce::AudioFormatReader
{
public:
    // Links read as one audio stream: far above the few that chained files carry (a stream
    // captured across some programme changes), while each costs the decoder its own headers.
    static constexpr int mostLinks = 64;

    // Takes the stream over; check isOpen() before reading.
    explicit OggInputReader (juce::InputStream* stream);
    ~OggInputReader() override;

    // True when the stream is a seekable Ogg Vorbis stream with audio in its first link.
    bool isOpen() const noexcept { return open; }
    // True when the stream was refused for holding more pages than are read.
    bool hasTooManyPages() const noexcept { return tooManyPages; }

    // True when reads seek by granule position, false when they decode in order from the start.
    bool seeksByGranules() const noexcept { return seekable; }

    // Gives the stream back to the caller instead of deleting it with the reader.
    void releaseStream() noexcept { input = nullptr; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    struct Survey;

    bool openStream();
    bool surveyLinks (Survey& survey);
    bool openDecoder (bool seekable);
    void closeDecoder();
    // Decodes from the start to the end of the audio; the samples found, at most the limit.
    juce::int64 countDecodedSamples (juce::int64 limit);
    // Puts the decoder at the position; false when it cannot.
    bool moveDecoderTo (juce::int64 position);
    // Decodes and drops samples until the decoder stands at the position.
    bool decodeUpTo (juce::int64 position);
    // The next decoded block in the first link's layout: its sample count, 0 at the end of the
    // audio, below 0 for damage that ends it.
    long decodeNext (float**& decoded, int wanted);

    static size_t readBytes (void* buffer, size_t size, size_t count, void* reader);
    static int seekBytes (void* reader, ogg_int64_t offset, int whence);
    static long tellBytes (void* reader);

    // Where the Ogg stream starts in the input stream.
    const juce::int64 streamStart;
    // The pages the decoder sees, which its offsets count in.
    OggPageView pages;
    OggVorbis_File file {};
    bool decoderOpen = false, open = false, tooManyPages = false;
    // Whether reads may seek by granule position; otherwise they decode in order.
    bool seekable = false;
    int firstChannels = 0;
    long firstRate = 0;
    // Where the next decoded sample lies; -1 when unknown.
    juce::int64 decoderPosition = -1;
    // Where the decoded audio was found to end; nothing from here on is audio.
    juce::int64 audioEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggInputReader)
};
