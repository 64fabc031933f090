/*
 * Checks checkInputReader against claimed reader properties, each within or one step beyond a
 * limit on length, sample rate, channel count or sample format, with the refusal text expected for
 * it. ClaimingReader only sets the claims and fails the test if any sample is read, so every check
 * must rest on the claimed fields alone.
 */
#include "audiofiles/InputFileReaders.h"

#include <gtest/gtest.h>

namespace
{
// A reader that only makes claims: checking them must not read.
class ClaimingReader : public juce::AudioFormatReader
{
public:
    ClaimingReader (double rate, unsigned int channels, unsigned int bits, juce::int64 length)
        : juce::AudioFormatReader (nullptr, "claims")
    {
        sampleRate = rate;
        numChannels = channels;
        bitsPerSample = bits;
        lengthInSamples = length;
    }

    bool readSamples (int* const*, int, int, juce::int64, int) override
    {
        ADD_FAILURE() << "a check read samples";
        return false;
    }
};
}

TEST (InputReaderLimits, EachClaimOutsideWhatTheEngineCanAddressIsRefusedWithItsReason)
{
    // The largest int: this length is accepted, one more is too long.
    constexpr juce::int64 longest = std::numeric_limits<int>::max();

    struct Case
    {
        const char* description;
        double rate;
        unsigned int channels, bits;
        juce::int64 length;
        const char* refusal;
    };

    // An empty refusal means the claims are accepted.
    const Case cases[] = {
        { "an ordinary file", 44100.0, 2, 16, 44100, "" },
        { "the longest length", 44100.0, 2, 24, longest, "" },
        { "one sample more", 44100.0, 2, 24, longest + 1, "the file is too long" },
        { "a length from a lying header", 48000.0, 1, 16, juce::int64 { 1 } << 40, "the file is too long" },
        { "no samples", 44100.0, 2, 16, 0, "the file holds no audio" },
        { "a negative length", 44100.0, 2, 16, -4, "the file holds no audio" },
        { "the lowest rate", 1000.0, 1, 8, 10, "" },
        { "below it", 999.0, 1, 8, 10, "unsupported sample rate" },
        { "64 channels", 44100.0, 64, 32, 10, "" },
        { "65 channels", 44100.0, 65, 32, 10, "too many channels" },
        { "no channels", 44100.0, 0, 16, 10, unreadableInputRefusal },
        { "12 bits", 44100.0, 2, 12, 10, "unsupported sample format" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const ClaimingReader reader (c.rate, c.channels, c.bits, c.length);
        EXPECT_EQ (checkInputReader (reader), juce::String (c.refusal));
    }
}
