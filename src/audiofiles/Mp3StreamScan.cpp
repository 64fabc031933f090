#include "audiofiles/Mp3StreamScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// A Layer III frame's main data may start up to 511 bytes back, in the frames before it, and
// the smallest frames give less than half their bytes to main data: decoded from this many
// bytes before a stretch, its first frames are whole. A few frames at least also fill the
// overlap of the frames and the synthesis filter's history.
constexpr juce::int64 warmUpBytes = 2048;
constexpr juce::int64 fewestWarmUpFrames = 4;

// The frames that libmpg123 decodes without output before the one a seek lands on.
constexpr juce::int64 framesIgnoredBeforeASeek = 2;

// Frames of another rate or channel count that libmpg123 finds in damaged bytes, a false sync
// among them, are decoded as it decodes them when the stream's own frames go on within this
// many bytes and frames; more of them are another stream, which ends this one.
constexpr juce::int64 foreignRunBytes = 4096;
constexpr juce::int64 foreignRunFrames = 32;

// The recent frames kept while scanning: enough of the smallest (24 bytes) for warmUpBytes,
// and for a run of foreign frames on top.
constexpr juce::int64 recentFramesKept = 256;

struct Frame
{
    Mp3StreamScan::Landing landing;
    juce::int64 sample = 0;
    int samples = 0;
    // Of another rate or channel count than the stream's, found in damaged bytes.
    bool foreign = false;
};

using RecentFrames = std::array<Frame, static_cast<size_t> (recentFramesKept)>;

Frame& at (RecentFrames& recent, juce::int64 frame)
{
    return recent[static_cast<size_t> (frame % recentFramesKept)];
}

Mp3StreamScan::Landing currentFrame (mpg123_handle& decoder, juce::int64 frame)
{
    unsigned long header = 0;
    mpg123_framedata (&decoder, &header, nullptr, nullptr);
    return { frame, static_cast<juce::int64> (mpg123_framepos (&decoder)), header };
}

// The latest frame far enough before the stretch that starts at the frame, among those still
// kept when the newest is. A frame found in damaged bytes is no landing: decoding starts at one
// of the stream's own.
juce::int64 landingBefore (RecentFrames& recent, juce::int64 stretchStart, juce::int64 newest)
{
    const auto end = at (recent, stretchStart - 1).landing.offset;
    const auto oldest = juce::jmax (juce::int64 { 0 }, newest - recentFramesKept + 1);
    auto frame = juce::jmax (oldest, stretchStart - fewestWarmUpFrames);

    while (frame > oldest && (end - at (recent, frame).landing.offset < warmUpBytes || at (recent, frame).foreign))
        --frame;

    return frame;
}

// Eight bytes at a time: every read decodes from a landing after hashing the bytes it needs.
juce::uint64 hashOf (const juce::uint8* bytes, size_t count) noexcept
{
    juce::uint64 hash = 0x9e3779b97f4a7c15ull ^ count;
    size_t i = 0;

    for (; i + 8 <= count; i += 8)
    {
        juce::uint64 word = 0;
        std::memcpy (&word, bytes + i, 8);
        hash = ((hash ^ word) << 27 | (hash ^ word) >> 37) * 0xff51afd7ed558ccdull;
    }

    for (; i < count; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;

    return hash ^ hash >> 33;
}
}

std::shared_ptr<const Mp3StreamScan> Mp3StreamScan::scan (mpg123_handle& decoder, juce::InputStream& stream, long rate,
                                                          int channels, juce::int64 streamStart, juce::int64 streamBytes)
{
    auto result = std::make_shared<Mp3StreamScan>();
    result->streamStart = streamStart;
    result->streamBytes = streamBytes;
    result->rate = rate;
    result->channels = channels;
    result->samplesPerFrame = mpg123_spf (&decoder);

    if (result->samplesPerFrame <= 0)
        return {};

    RecentFrames recent;
    std::vector<juce::int64> stretchOffsets;

    // A frame is counted once it is known to be this stream's: frames of another layout wait
    // until the stream's own frames go on.
    juce::int64 counted = 0;
    const auto countUpTo = [&] (juce::int64 newest)
    {
        for (; counted <= newest; ++counted)
        {
            const auto& frame = at (recent, counted);

            if (counted % framesPerStretch == 0)
            {
                const auto landing = counted == 0 ? 0 : landingBefore (recent, counted, newest);
                const auto start = juce::jmin (landing + framesIgnoredBeforeASeek, counted);
                result->landings.push_back (at (recent, landing).landing);
                result->stretches.push_back ({ frame.sample, start, at (recent, start).sample, 0 });
                stretchOffsets.push_back (frame.landing.offset);
            }

            result->length = frame.sample + frame.samples;
        }
    };

    // The first frame was read on opening.
    at (recent, 0) = { currentFrame (decoder, 0), 0, result->samplesPerFrame };
    countUpTo (0);

    // Frame by frame without decoding, parsed as libmpg123 parses them when it decodes: past a
    // damaged frame or junk it looks for the next header within its resync limit, and junk
    // past that ends the audio.
    auto foreign = false;

    for (juce::int64 frame = 1;; ++frame)
    {
        const auto status = mpg123_framebyframe_next (&decoder);

        if (status == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0, encoding = 0;

            if (mpg123_getformat (&decoder, &newRate, &newChannels, &encoding) != MPG123_OK)
                break;

            foreign = newRate != rate || newChannels != channels;
        }
        else if (status != MPG123_OK)
        {
            break;
        }

        const auto& previous = at (recent, frame - 1);
        at (recent, frame) = { currentFrame (decoder, frame), previous.sample + previous.samples, mpg123_spf (&decoder), foreign };

        if (at (recent, frame).samples <= 0)
            break;

        if (! foreign)
        {
            countUpTo (frame);
        }
        else if (frame - counted >= foreignRunFrames
                 || at (recent, frame).landing.offset - at (recent, counted).landing.offset > foreignRunBytes)
        {
            break;
        }
    }

    // Where each stretch's decoder may read to: its frames, and what libmpg123 looked at past
    // them in the scan.
    const auto lastOffset = at (recent, counted - 1).landing.offset;

    for (size_t i = 0; i < result->stretches.size(); ++i)
    {
        const auto end = i + 1 < stretchOffsets.size() ? stretchOffsets[i + 1] : lastOffset;
        result->stretches[i].bytesEnd = juce::jmin (streamBytes, end + readBeyondStretchBytes);
    }

    // The bytes up to the last stretch's end, hashed block by block.
    std::vector<juce::uint8> block (static_cast<size_t> (blockBytes));
    const auto hashedEnd = result->stretches.back().bytesEnd;

    for (juce::int64 start = 0; start < hashedEnd; start += blockBytes)
    {
        const auto wanted = static_cast<int> (juce::jmin (blockBytes, streamBytes - start));

        if (! stream.setPosition (streamStart + start) || stream.read (block.data(), wanted) != wanted)
            return {};

        result->blockHashes.push_back (hashOf (block.data(), static_cast<size_t> (wanted)));
    }

    return result;
}

juce::int64 Mp3StreamScan::sameBytesUpTo (juce::InputStream& stream, juce::int64 from, juce::int64 to,
                                          juce::uint8* buffer) const
{
    to = juce::jmin (to, static_cast<juce::int64> (blockHashes.size()) * blockBytes);

    for (auto block = from / blockBytes; block * blockBytes < to; ++block)
    {
        const auto start = block * blockBytes;
        const auto wanted = static_cast<int> (juce::jmin (blockBytes, streamBytes - start));

        if (! stream.setPosition (streamStart + start) || stream.read (buffer, wanted) != wanted
            || hashOf (buffer, static_cast<size_t> (wanted)) != blockHashes[static_cast<size_t> (block)])
            return juce::jmax (from, start);
    }

    return juce::jmax (from, to);
}

size_t Mp3StreamScan::stretchAt (juce::int64 sample) const noexcept
{
    const auto after = std::upper_bound (stretches.begin(), stretches.end(), sample,
                                         [] (juce::int64 s, const Stretch& stretch) { return s < stretch.firstSample; });
    return static_cast<size_t> (juce::jmax (std::ptrdiff_t { 1 }, after - stretches.begin()) - 1);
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
