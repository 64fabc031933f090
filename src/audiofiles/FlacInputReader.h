#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <vector>

// Reads a FLAC stream through libFLAC and checks every decoded frame against the stream's
// header: a stream may change its channel count or sample size at any frame, and a frame
// that differs from the header, or is longer than the header's largest block, ends the
// audio there, so that no read reaches past the samples the decoder gave. The first frame's
// sample number is position 0, so that a stream captured or cut midway reads from its start.
class FlacInputReader : public juce::AudioFormatReader
{
public:
    // Takes the stream over; check isOpen() before reading.
    explicit FlacInputReader (juce::InputStream* stream);
    ~FlacInputReader() override;

    // True when the stream holds a plausible header and a first frame that matches it.
    bool isOpen() const noexcept { return open; }

    // Gives the stream back to the caller instead of deleting it with the reader.
    void releaseStream() noexcept { input = nullptr; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // How many frames have been decoded into samples since opening.
    int getNumDecodedFrames() const noexcept { return decodedFrames; }

    // What FLAC's header can describe and libFLAC decodes.
    static constexpr unsigned int maximumChannels = 8;
    static constexpr unsigned int minimumBitsPerSample = 4;
    static constexpr unsigned int maximumBitsPerSample = 32;

private:
    // The smallest frame header (sync and codes, a one-byte number, CRC-8) and the CRC-16 after
    // the subframes, each of which takes at least its one-byte header.
    static constexpr unsigned int smallestFrameHeaderBytes = 6;
    static constexpr unsigned int frameFooterBytes = 2;

    bool readHeader();
    bool acceptsStreamInfo (const FLAC__StreamMetadata_StreamInfo& info) const noexcept;
    // Whether the frame the decoder last read or skipped matches the stream's header.
    bool matchesHeader() const noexcept;
    // Skips the next frame without decoding its samples; false past the end or at a frame
    // that does not match the header.
    bool skipFrame();
    // Back to the first frame.
    bool rewind();
    bool countLength();
    void boundLength();
    // Finds the frame holding the position by walking the frames from the first.
    bool scanTo (juce::int64 position);
    // Lets the decoder find the frame holding the position; false when it cannot.
    bool seekDecoderTo (juce::int64 position);
    // Finds the frame holding the position by halving the bytes it can be in, by the numbers
    // of the frames found; false when the frames do not lead to it.
    bool searchFor (juce::int64 position);
    // Decodes the first frame that starts at or after the byte offset.
    bool decodeFrameFrom (juce::int64 offset);
    // Decodes the frame after the buffered one; false when there is none.
    bool decodeNextFrame();
    // Decodes the frame holding the position into the reservoir; false when there is none.
    bool decodeFrameAt (juce::int64 position);
    bool seekTo (juce::int64 position);
    bool holds (juce::int64 position) const noexcept;

    FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples);
    void takeStreamInfo (const FLAC__StreamMetadata_StreamInfo& info);

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* reader);
    static FLAC__StreamDecoderSeekStatus seekBytes (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* reader);
    static FLAC__StreamDecoderTellStatus tellBytes (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* reader);
    static FLAC__StreamDecoderLengthStatus streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* reader);
    static FLAC__bool isAtEnd (const FLAC__StreamDecoder*, void* reader);
    static FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                      const FLAC__int32* const buffer[], void* reader);
    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* reader);
    static void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*);

    // Where the FLAC stream starts in the input stream: libFLAC's byte offsets count from here.
    const juce::int64 streamStart;
    FLAC__StreamDecoder* decoder = nullptr;
    bool open = false;
    bool sawStreamInfo = false, hasStreamInfo = false;
    int decodedFrames = 0;

    unsigned int maximumBlockSize = 0;
    // The header's total, which the decoder's seek takes as the end of the sample numbers.
    juce::int64 headerTotal = 0;
    // Where the first frame starts, counted from the stream's start; negative when unknown.
    juce::int64 firstFrameOffset = -1;
    // The sample number of the stream's first frame, known once that frame has been decoded.
    juce::int64 firstSampleNumber = 0;
    bool firstFrameSeen = false;
    // The last decoded frame, each channel's samples left-aligned in 32 bits.
    std::vector<int> reservoir;
    juce::int64 bufferedStart = 0;
    int bufferedLength = 0;
    // Whether the decoder's next frame follows the buffered one, so that reading on needs no seek.
    bool decoderFollowsBuffer = false;
    // The first sample of the first frame found not to match the header, or past the last
    // frame: nothing from here on is audio.
    juce::int64 audioEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacInputReader)
};
