#pragma once

#include "audiofiles/InputFileStream.h"

#include <juce_core/juce_core.h>

#include <mpg123.h>

#include <memory>
#include <vector>

// What reading every frame of an MPEG audio stream once found: its length up to where its
// rate or channel count changes for good or its frames end, where decoding starts for each
// stretch of frames, and a hash of every block of its bytes, by which a reader knows the bytes
// it hands the decoder are still those scanned. Readers of the same open file share it (see
// InputFileStream::Scan).
class Mp3StreamScan : public InputFileStream::Scan
{
public:
    // Samples are decoded in stretches of this many frames, each from its own landing before
    // it, whether a read starts in the stretch or reads through into it.
    static constexpr juce::int64 framesPerStretch = 64;

    // The bytes of the stream are checked in blocks of this many.
    static constexpr juce::int64 blockBytes = 4096;

    // How far past the end of its frames a stretch's decoder may read: enough for libmpg123 to
    // look for the next header past a damaged one, as it did in the scan.
    static constexpr juce::int64 readBeyondStretchBytes = 8192;

    // A frame where decoding starts, with its byte offset from the stream's first frame and
    // its header, by which the bytes there are known again.
    struct Landing
    {
        juce::int64 frame = 0;
        juce::int64 offset = 0;
        unsigned long header = 0;
    };

    // Where a stretch lies, one for each landing: frames are skipped over where the stream is
    // damaged and need not all hold as many samples, so positions are counted, not computed.
    struct Stretch
    {
        juce::int64 firstSample = 0;
        // The frame the decoder is asked for, past the landing's frames decoded without output
        // (at most framesIgnoredBeforeASeek), and its first sample.
        juce::int64 startFrame = 0;
        juce::int64 startSample = 0;
        // The byte offset its decoder reads up to at most.
        juce::int64 bytesEnd = 0;
    };

    // Reads every frame from a decoder that has just opened the stream and read its first
    // frame, whose rate and channel count are given, then hashes the stream's bytes. Null when
    // there is no audio.
    static std::shared_ptr<const Mp3StreamScan> scan (mpg123_handle& decoder, juce::InputStream& stream, long rate,
                                                      int channels, juce::int64 streamStart, juce::int64 streamBytes);

    // True when the stream still holds, at every landing, the frame header found there. Leaves
    // the stream's position where it was.
    bool framesStillIn (juce::InputStream& stream) const;

    // The end of the bytes from `from` to `to` that still hash as scanned, block by block, read
    // through the buffer (of blockBytes); `from` when its own block differs.
    juce::int64 sameBytesUpTo (juce::InputStream& stream, juce::int64 from, juce::int64 to, juce::uint8* buffer) const;

    // The stretch that holds the sample, which lies within the length.
    size_t stretchAt (juce::int64 sample) const noexcept;

    // Where the stream's first frame lies in the input stream, and the bytes from there on.
    juce::int64 streamStart = 0;
    juce::int64 streamBytes = 0;
    long rate = 0;
    int channels = 0;
    // The first frame's.
    int samplesPerFrame = 0;
    juce::int64 length = 0;
    // One for each stretch, the first's at frame 0.
    std::vector<Landing> landings;
    std::vector<Stretch> stretches;
    // Of each block of the stream's bytes that a decoder may read, from its first frame on.
    std::vector<juce::uint64> blockHashes;
};
