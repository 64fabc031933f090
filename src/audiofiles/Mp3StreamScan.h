#pragma once

#include "audiofiles/InputFileStream.h"

#include <juce_core/juce_core.h>

#include <mpg123.h>

#include <memory>
#include <vector>

// What reading every frame of an MPEG audio stream once found: its length up to where the
// layout of its first frame changes or its frames end, and where decoding starts for each
// stretch of frames. Readers of the same open file share it (see InputFileStream::Scan).
class Mp3StreamScan : public InputFileStream::Scan
{
public:
    // Samples are decoded in stretches of this many frames, each from its own landing before
    // it, whether a read starts in the stretch or reads through into it.
    static constexpr juce::int64 framesPerStretch = 64;

    // A frame where decoding starts, with its byte offset from the stream's first frame and
    // its header, by which the bytes there are known again.
    struct Landing
    {
        juce::int64 frame = 0;
        juce::int64 offset = 0;
        unsigned long header = 0;
    };

    // Reads every frame from a decoder that has just opened the stream and read its first
    // frame, whose rate and channel count are given. Null when there is no audio.
    static std::shared_ptr<const Mp3StreamScan> scan (mpg123_handle& decoder, long rate, int channels,
                                                      juce::int64 streamStart, juce::int64 streamBytes);

    // True when the stream still holds, at every landing, the frame header found there. Leaves
    // the stream's position where it was.
    bool framesStillIn (juce::InputStream& stream) const;

    // Where the stream's first frame lies in the input stream, and the bytes from there on.
    juce::int64 streamStart = 0;
    juce::int64 streamBytes = 0;
    long rate = 0;
    int channels = 0;
    // The first frame's: the positions of landings and stretches count in it.
    int samplesPerFrame = 0;
    juce::int64 length = 0;
    // One for each stretch, the first's at frame 0.
    std::vector<Landing> landings;
};
