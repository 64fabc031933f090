#include "RawReads.h"

#include "audiofiles/AiffInputFormat.h"
#include "audiofiles/FlacInputFormat.h"
#include "audiofiles/WavInputFormat.h"

#include <gtest/gtest.h>

#include <functional>

// Files that sox and flac wrote (see fixtures/make-fixtures.sh), read through our formats and
// compared with JUCE's readers, and each FLAC file with the WAV file it was encoded from.
namespace
{
using raw_reads::openWith;
using raw_reads::readRaw;

enum class Kind
{
    wav,
    aiff,
    flac
};

struct WrittenFile
{
    const char* name;
    Kind kind;
    unsigned int channels, bits;
    bool floats;
    // For a FLAC file, the WAV file it was encoded from: what it must decode to.
    const char* source;
};

const WrittenFile writtenFiles[] = {
    { "sox-16-mono.wav", Kind::wav, 1, 16, false, nullptr },
    { "sox-16-stereo.wav", Kind::wav, 2, 16, false, nullptr },
    { "sox-16-three-channels-extensible.wav", Kind::wav, 3, 16, false, nullptr },
    { "sox-24-mono-extensible.wav", Kind::wav, 1, 24, false, nullptr },
    { "sox-24-stereo-extensible.wav", Kind::wav, 2, 24, false, nullptr },
    { "sox-32-stereo.wav", Kind::wav, 2, 32, false, nullptr },
    { "sox-float-stereo.wav", Kind::wav, 2, 32, true, nullptr },
    { "sox-16-stereo.aiff", Kind::aiff, 2, 16, false, nullptr },
    { "sox-24-mono.aiff", Kind::aiff, 1, 24, false, nullptr },
    { "sox-16-stereo.aifc", Kind::aiff, 2, 16, false, nullptr },
    { "flac-16-mono-192.flac", Kind::flac, 1, 16, false, "sox-16-mono.wav" },
    { "flac-16-stereo-1152.flac", Kind::flac, 2, 16, false, "sox-16-stereo.wav" },
    { "flac-16-stereo-576-seektable.flac", Kind::flac, 2, 16, false, "sox-16-stereo.wav" },
    { "flac-16-stereo-one-frame.flac", Kind::flac, 2, 16, false, "sox-16-stereo.wav" },
    { "flac-24-mono-256-seektable.flac", Kind::flac, 1, 24, false, "sox-24-mono-extensible.wav" },
    { "flac-24-stereo-1024.flac", Kind::flac, 2, 24, false, "sox-24-stereo-extensible.wav" },
};

// Every file holds this many frames at 44.1 kHz.
constexpr int numFrames = 1837;

juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock bytes;
    const auto file = juce::File (ZAZIROVIR_AUDIO_FIXTURES).getChildFile (name);

    if (! file.loadFileAsData (bytes))
        ADD_FAILURE() << "no fixture " << file.getFullPathName();

    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> openOurs (Kind kind, const juce::MemoryBlock& bytes)
{
    WavInputFormat wav;
    AiffInputFormat aiff;
    FlacInputFormat flac;
    return openWith (kind == Kind::wav ? static_cast<juce::AudioFormat&> (wav)
                     : kind == Kind::aiff ? static_cast<juce::AudioFormat&> (aiff)
                                          : static_cast<juce::AudioFormat&> (flac),
                     bytes);
}

std::unique_ptr<juce::AudioFormatReader> openJuces (Kind kind, const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    return openWith (kind == Kind::wav ? static_cast<juce::AudioFormat&> (wav)
                     : kind == Kind::aiff ? static_cast<juce::AudioFormat&> (aiff)
                                          : static_cast<juce::AudioFormat&> (flac),
                     bytes);
}

struct Read
{
    juce::int64 start;
    int count;
};

// Reads in turn through the whole file and past its end.
std::vector<Read> makeSequentialReads()
{
    std::vector<Read> reads;

    for (juce::int64 start = 0; start < numFrames + 300; start += 250)
        reads.push_back ({ start, 250 });

    return reads;
}

// Jumps back and forth at positions from a fixed seed, some reaching over either end.
std::vector<Read> makeRandomReads()
{
    std::vector<Read> reads;
    juce::Random random (2024);

    for (int i = 0; i < 40; ++i)
        reads.push_back ({ random.nextInt (numFrames + 200) - 100, 1 + random.nextInt (700) });

    return reads;
}
}

// JUCE's FLAC reader reads these files right in turn, but after a jump into a file of small
// blocks it gives silence for some reads: there the WAV file each was encoded from (what
// flac -d gives back) is the reference.
TEST (OtherWritersFiles, ReadBitForBitAsJucesReadersReadThemAndFlacAsItsSource)
{
    for (const auto& written : writtenFiles)
    {
        SCOPED_TRACE (written.name);
        const auto bytes = loadFixture (written.name);
        const auto ours = openOurs (written.kind, bytes);
        const auto juces = openJuces (written.kind, bytes);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (ours->sampleRate, 44100.0);
        EXPECT_EQ (ours->numChannels, written.channels);
        EXPECT_EQ (ours->bitsPerSample, written.bits);
        EXPECT_EQ (ours->usesFloatingPointData, written.floats);
        EXPECT_EQ (ours->lengthInSamples, numFrames);
        EXPECT_EQ (juces->lengthInSamples, numFrames);

        std::unique_ptr<juce::AudioFormatReader> source;

        if (written.source != nullptr)
        {
            source = openJuces (Kind::wav, loadFixture (written.source));
            ASSERT_NE (source, nullptr);
            ASSERT_EQ (source->lengthInSamples, numFrames);
        }

        for (const auto& read : makeSequentialReads())
        {
            SCOPED_TRACE ("in turn, " + juce::String (read.count) + " samples from " + juce::String (read.start));
            const auto samples = readRaw (*ours, read.start, read.count);
            EXPECT_EQ (samples, readRaw (*juces, read.start, read.count));

            if (source != nullptr)
            {
                EXPECT_EQ (samples, readRaw (*source, read.start, read.count));
            }
        }

        auto& reference = source != nullptr ? *source : *juces;

        for (const auto& read : makeRandomReads())
        {
            SCOPED_TRACE ("jumping, " + juce::String (read.count) + " samples from " + juce::String (read.start));
            EXPECT_EQ (readRaw (*ours, read.start, read.count), readRaw (reference, read.start, read.count));
        }
    }
}
