#include "audiofiles/Mp3StreamScan.h"

#include <array>

namespace
{
// A Layer III frame's main data may start up to 511 bytes back, in the frames before it, and
// the smallest frames give less than half their bytes to main data: decoded from this many
// bytes before a stretch, its first frames are whole. A few frames at least also fill the
// overlap of the frames and the synthesis filter's history.
constexpr juce::int64 warmUpBytes = 2048;
constexpr juce::int64 fewestWarmUpFrames = 4;

// The recent frames kept while scanning: enough of the smallest (24 bytes) for warmUpBytes.
constexpr juce::int64 recentFramesKept = 128;
using RecentFrames = std::array<Mp3StreamScan::Landing, static_cast<size_t> (recentFramesKept)>;

Mp3StreamScan::Landing& at (RecentFrames& recent, juce::int64 frame)
{
    return recent[static_cast<size_t> (frame % recentFramesKept)];
}

Mp3StreamScan::Landing currentFrame (mpg123_handle& decoder, juce::int64 frame)
{
    unsigned long header = 0;
    mpg123_framedata (&decoder, &header, nullptr, nullptr);
    return { frame, static_cast<juce::int64> (mpg123_framepos (&decoder)), header };
}

// The latest frame far enough before the stretch that starts at the frame.
Mp3StreamScan::Landing landingBefore (RecentFrames& recent, juce::int64 stretchStart)
{
    const auto end = at (recent, stretchStart - 1).offset;
    const auto oldest = juce::jmax (juce::int64 { 0 }, stretchStart - recentFramesKept + 1);
    auto frame = stretchStart - fewestWarmUpFrames;

    while (frame > oldest && end - at (recent, frame).offset < warmUpBytes)
        --frame;

    return at (recent, frame);
}
}

std::shared_ptr<const Mp3StreamScan> Mp3StreamScan::scan (mpg123_handle& decoder, long rate, int channels,
                                                          juce::int64 streamStart, juce::int64 streamBytes)
{
    auto result = std::make_shared<Mp3StreamScan>();
    result->streamStart = streamStart;
    result->streamBytes = streamBytes;
    result->rate = rate;
    result->channels = channels;
    result->samplesPerFrame = mpg123_spf (&decoder);

    if (result->samplesPerFrame <= 0)
        return {};

    // The first frame was read on opening.
    RecentFrames recent;
    at (recent, 0) = currentFrame (decoder, 0);
    result->landings.push_back (at (recent, 0));
    result->length = result->samplesPerFrame;

    // Frame by frame without decoding, parsed as libmpg123's own scan parses them. A damaged
    // frame or junk past the resync limit ends the audio, and so does another rate or channel
    // count, which libmpg123's scan would count on: its samples are not this file's.
    for (juce::int64 frame = 1;; ++frame)
    {
        const auto status = mpg123_framebyframe_next (&decoder);

        if (status == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0, encoding = 0;

            if (mpg123_getformat (&decoder, &newRate, &newChannels, &encoding) != MPG123_OK || newRate != rate
                || newChannels != channels)
                break;
        }
        else if (status != MPG123_OK)
        {
            break;
        }

        at (recent, frame) = currentFrame (decoder, frame);

        if (frame % framesPerStretch == 0)
            result->landings.push_back (landingBefore (recent, frame));

        result->length += mpg123_spf (&decoder);
    }

    return result;
}

bool Mp3StreamScan::framesStillIn (juce::InputStream& stream) const
{
    const auto position = stream.getPosition();
    bool same = true;

    for (const auto& landing : landings)
    {
        juce::uint8 bytes[4] {};

        if (! stream.setPosition (streamStart + landing.offset) || stream.read (bytes, 4) != 4
            || (static_cast<unsigned long> (bytes[0]) << 24 | static_cast<unsigned long> (bytes[1]) << 16
                | static_cast<unsigned long> (bytes[2]) << 8 | bytes[3]) != landing.header)
        {
            same = false;
            break;
        }
    }

    stream.setPosition (position);
    return same;
}
