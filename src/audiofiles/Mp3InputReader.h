#pragma once

#include "audiofiles/Mp3StreamScan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mpg123.h>

#include <memory>
#include <vector>

// Reads an MPEG audio stream through libmpg123, fed from the input stream. The length is
// counted by scanning every frame once on opening and is bounded by what the bytes can hold;
// damaged frames and junk between frames are stepped over as libmpg123 steps over them, and
// it ends where the stream changes its channel count or rate for good. The audio ends, as
// silence, where the data runs out, or where the bytes are no longer those scanned.
class Mp3InputReader : public juce::AudioFormatReader
{
public:
    // Takes the stream over, positioned at the stream's first frame; check isOpen() before
    // reading. A scan of the same stream by another reader of the same open file is taken
    // over instead of scanning again, when the frames it found are still where it found them.
    explicit Mp3InputReader (juce::InputStream* stream, std::shared_ptr<const Mp3StreamScan> earlierScan = {});
    ~Mp3InputReader() override;

    // True when the stream is a seekable MPEG audio stream with audio in it.
    bool isOpen() const noexcept { return open; }

    // Gives the stream back to the caller instead of deleting it with the reader.
    void releaseStream() noexcept { input = nullptr; }

    // The scan this reader reads by, for further readers of the same bytes; null when the stream
    // held no MPEG audio.
    std::shared_ptr<const Mp3StreamScan> getScan() const noexcept { return scan; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    bool openStream (std::shared_ptr<const Mp3StreamScan> earlierScan);
    bool setOutputFormats (int channels) noexcept;
    bool sameFormat() const noexcept;
    // Opens the decoder afresh at the stretch's landing; false when it cannot, or when the
    // bytes there are no longer those scanned, and the audio ends at the stretch.
    bool landBefore (size_t stretch);
    bool landAt (size_t stretch);
    // The end of the stretch's samples, and of the audio.
    juce::int64 stretchEnd (size_t stretch) const noexcept;
    // Moves the decoder to the position unless it is there already; false when it cannot.
    bool moveDecoderTo (juce::int64 position);

    static mpg123_ssize_t readBytes (void* reader, void* buffer, size_t count);
    static off_t seekBytes (void* reader, off_t offset, int whence);

    // Where the MPEG stream starts in the input stream: libmpg123's offsets count from here.
    const juce::int64 streamStart;
    mpg123_handle* decoder = nullptr;
    bool open = false;
    std::shared_ptr<const Mp3StreamScan> scan;
    // The position of the next sample the decoder gives, and the stretch it decodes; -1 when
    // unknown.
    juce::int64 decoderPosition = -1;
    size_t decoderStretch = 0;
    // The bytes the decoder may read once opened at a landing, checked against the scan: from
    // the stream's start up to headEnd, and from the landing up to bytesEnd. Unbounded while
    // the stream is opened and scanned.
    bool bounded = false;
    juce::int64 headEnd = 0;
    juce::int64 landingOffset = 0;
    juce::int64 bytesEnd = 0;
    // A block of bytes being checked, allocated on opening.
    std::vector<juce::uint8> checked;
    // Where the decoded audio was found to end; nothing from here on is audio.
    juce::int64 audioEnd = 0;
    // Interleaved samples as the decoder gives them, allocated on opening.
    std::vector<float> decoded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3InputReader)
};
