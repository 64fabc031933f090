#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vorbis/vorbisfile.h>

#include <vector>

// Reads an Ogg Vorbis stream through libvorbisfile and checks every chained link against the
// first: a chain may switch to another channel count or rate at any link, and the audio ends,
// as silence, at the first link that differs, so that no read takes more channels than the
// decoder gives. The length is bounded by what the links' packets can decode to.
class OggInputReader : public juce::AudioFormatReader
{
public:
    // Takes the stream over; check isOpen() before reading.
    explicit OggInputReader (juce::InputStream* stream);
    ~OggInputReader() override;

    // True when the stream is a seekable Ogg Vorbis stream with audio in its first link.
    bool isOpen() const noexcept { return open; }

    // Gives the stream back to the caller instead of deleting it with the reader.
    void releaseStream() noexcept { input = nullptr; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    bool openStream();
    // The samples each usable link's packets decode to, counted from their block sizes.
    std::vector<juce::int64> countPacketSamples();
    // Moves the decoder to the position unless it is there already; false when it cannot.
    bool moveDecoderTo (juce::int64 position);

    static size_t readBytes (void* buffer, size_t size, size_t count, void* reader);
    static int seekBytes (void* reader, ogg_int64_t offset, int whence);
    static long tellBytes (void* reader);

    // Where the Ogg stream starts in the input stream: libvorbisfile's offsets count from here.
    const juce::int64 streamStart;
    OggVorbis_File file {};
    bool decoderOpen = false, open = false;
    // The links read as audio: the first and those after it that match it.
    int usableLinks = 0;
    // Where the decoded audio was found to end (the data ran out, or a link did not match);
    // nothing from here on is audio.
    juce::int64 audioEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggInputReader)
};
