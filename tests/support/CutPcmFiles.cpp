/*
 * Writes WAV and AIFF test files, truncates them on disk partway into their samples and checks
 * what a later read returns. cutPcmFile reloads the file, finds the first sample byte with
 * findSamples, picks a length by PcmCut and truncates by path, so a handle already open sees the
 * shorter file. The whole frames it returns are what readsAsCut expects to match the read made
 * before the cut, with silence after them.
 */
#include "support/CutPcmFiles.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace testing_support
{
namespace
{
juce::uint32 readField (const juce::uint8* bytes, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt (bytes) : juce::ByteOrder::littleEndianInt (bytes);
}

// Where the samples of a WAV or AIFF file start, found by walking its chunks; -1 without them.
juce::int64 findSamples (const juce::MemoryBlock& file, bool aiff)
{
    const auto* bytes = static_cast<const juce::uint8*> (file.getData());
    const auto size = file.getSize();
    // Chunks start after the 12-byte container header, each with a 4-byte id and size; a WAV with
    // a 16-byte format chunk at 12 has its data chunk at 36 and its samples at 44.
    size_t chunk = 12;

    // Sixteen bytes must remain so that the SSND chunk's field 8 bytes past its id can be read.
    while (chunk + 16 <= size)
    {
        const auto chunkSize = readField (bytes + chunk + 4, aiff);

        if (std::memcmp (bytes + chunk, aiff ? "SSND" : "data", 4) == 0)
            return static_cast<juce::int64> (chunk + 8 + (aiff ? 8 + readField (bytes + chunk + 8, true) : 0));

        // Odd-sized chunks are followed by one pad byte.
        chunk += 8 + chunkSize + (chunkSize & 1);
    }

    return -1;
}
}

std::vector<PcmFileKind> cutPcmFileKinds()
{
    return { { "WAV, 16-bit stereo", ".wav", 2, 16 },
             { "WAV, 24-bit mono", ".wav", 1, 24 },
             { "WAV, 8-bit mono", ".wav", 1, 8 },
             { "AIFF, 24-bit stereo", ".aiff", 2, 24 } };
}

juce::String describe (PcmCut cut)
{
    switch (cut)
    {
        case PcmCut::toHalf: return "cut to half its bytes";
        case PcmCut::insideAFrame: return "cut inside a frame";
        case PcmCut::toNothing: return "cut to 0 bytes";
    }

    return {};
}

juce::File writePcmFile (const TemporaryFolder& folder, const juce::String& name, const PcmFileKind& kind,
                         const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto file = folder.getFile (name + kind.extension);

    if (buffer.getNumChannels() != kind.numChannels || ! writeAudioFile (file, buffer, sampleRate, kind.bitsPerSample))
        return {};

    return file;
}

juce::int64 cutPcmFile (const juce::File& file, const PcmFileKind& kind, PcmCut cut)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return -1;

    const auto samples = findSamples (bytes, juce::String (kind.extension) == ".aiff");
    const auto frameBytes = static_cast<juce::int64> (kind.frameBytes());

    if (samples < 0)
        return -1;

    const auto frames = (static_cast<juce::int64> (bytes.getSize()) - samples) / frameBytes;
    // With samples at 44 and 1000 frames of 4 bytes, insideAFrame cuts to 44 + 334 × 4 − 1 = 1379
    // bytes, one byte short of the end of frame 333.
    const auto size = cut == PcmCut::toHalf         ? static_cast<juce::int64> (bytes.getSize()) / 2
                    : cut == PcmCut::insideAFrame ? samples + (frames / 3 + 1) * frameBytes - 1
                                                    : juce::int64 { 0 };

    if (::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (size)) != 0)
        return -1;

    // 1379 bytes leave (1379 − 44) / 4 = 333 whole frames; a cut before the samples, such as
    // toNothing, leaves 0.
    return juce::jmax (juce::int64 { 0 }, size - samples) / frameBytes;
}

::testing::AssertionResult readsAsCut (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& original,
                                       juce::int64 first, juce::int64 wholeFrames)
{
    if (read.getNumSamples() != original.getNumSamples())
        return ::testing::AssertionFailure() << read.getNumSamples() << " samples read, " << original.getNumSamples()
                                             << " to compare with";

    for (int c = 0; c < read.getNumChannels(); ++c)
    {
        // Extra read channels, such as stereo read from a mono file, are compared with the file's
        // last channel.
        const auto fileChannel = juce::jmin (c, original.getNumChannels() - 1);

        for (int i = 0; i < read.getNumSamples(); ++i)
        {
            const auto sample = read.getSample (c, i);
            // Frames count from the file's start: with first 300 and 333 frames whole, i 0 to 32
            // must match and every later sample must read 0.
            const auto held = first + i < wholeFrames;
            const auto expected = held ? original.getSample (fileChannel, i) : 0.0f;

            if (! std::isfinite (sample) || std::abs (sample) > 1.0f || sample != expected)
                return ::testing::AssertionFailure() << "frame " << first + i << " of channel " << c << " reads " << sample
                                                     << " instead of " << expected << " (" << wholeFrames
                                                     << " frames held whole)";
        }
    }

    return ::testing::AssertionSuccess();
}
}
