/*
 * Decodes the interleaved samples a container parser has located. create and open run the parser
 * on a stream and wrap the layout it returns. readSamples silences what lies outside the file and
 * seeks to the first wanted sample. It pulls bytes through the fixed scratch array, turns each
 * sample into a left-aligned 32-bit value and spreads it to its channel, clearing from the last
 * whole frame on if the stream ends early.
 */
#include "audiofiles/PcmInputReader.h"

#include "audiofiles/ReadBounds.h"

#include <cstring>

// Rounded up to whole bytes: 24 bits take 3, 12 bits take 2.
PcmInputReader::PcmInputReader (juce::InputStream* stream, const juce::String& formatName, const Layout& layoutToRead)
    : juce::AudioFormatReader (stream, formatName),
      layout (layoutToRead),
      sampleBytes (static_cast<int> (bytesPerSample (layoutToRead.bitsPerSample)))
{
    sampleRate = layout.sampleRate;
    numChannels = layout.numChannels;
    bitsPerSample = layout.bitsPerSample;
    lengthInSamples = layout.numFrames;
    usesFloatingPointData = layout.encoding == Encoding::floatingPoint;
}

bool PcmInputReader::decodes() const noexcept
{
    // Other sizes are opened only to be refused by name; they read as silence.
    if (layout.encoding == Encoding::floatingPoint)
        return layout.bitsPerSample == 32;

    return layout.bitsPerSample == 8 || layout.bitsPerSample == 16 || layout.bitsPerSample == 24
        || layout.bitsPerSample == 32;
}

int PcmInputReader::decode (const juce::uint8* sample) const noexcept
{
    // Assembles the most significant byte first: the 16-bit little-endian bytes 0x34 0x12 give
    // 0x1234, shifted to 0x12340000.
    juce::uint32 value = 0;

    for (int i = 0; i < sampleBytes; ++i)
    {
        const auto byte = layout.littleEndian ? sample[sampleBytes - 1 - i] : sample[i];
        value = (value << 8) | byte;
    }

    // Left-aligned, as the integer readers deliver them; a float keeps its bits.
    value <<= 32 - 8 * sampleBytes;

    // Flips the top bit, so the unsigned 8-bit midpoint 0x80, shifted to 0x80000000, becomes 0.
    if (layout.encoding == Encoding::unsignedInteger)
        value ^= 0x80000000u;

    int result;
    // Copies the bits, so a value with the top bit set comes out negative.
    std::memcpy (&result, &value, sizeof (result));
    return result;
}

bool PcmInputReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    silenceOutsideFile (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                        lengthInSamples);

    if (numSamples <= 0)
        return true;

    const auto channels = static_cast<int> (layout.numChannels);

    // Stereo 16-bit data starting at byte 44, read from frame 100, seeks to 44 + 100 * 2 * 2 =
    // 444.
    if (! decodes() || input == nullptr
        || ! input->setPosition (layout.dataStart + startSampleInFile * channels * sampleBytes))
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        return false;
    }

    // Whole samples a pass, not whole frames, so that a frame of any width fits.
    const auto samplesPerPass = scratchBytes / sampleBytes;
    auto remaining = static_cast<juce::int64> (numSamples) * channels;
    juce::int64 samplesRead = 0;
    // frame and channel carry across passes, so a frame split between two passes continues where
    // it stopped; 24-bit samples pass 2,730 at a time.
    int frame = startOffsetInDestBuffer;
    int channel = 0;
    bool shrank = false;

    while (remaining > 0 && ! shrank)
    {
        const auto wanted = static_cast<int> (juce::jmin (remaining, static_cast<juce::int64> (samplesPerPass)));
        const auto got = juce::jmax (0, input->read (scratch.data(), wanted * sampleBytes));
        shrank = got < wanted * sampleBytes;
        // A trailing partial sample is dropped.
        const auto count = shrank ? got / sampleBytes : wanted;

        for (int i = 0; i < count; ++i)
        {
            // Source channels beyond the destination's are still consumed, only not stored.
            if (channel < numDestChannels && destChannels[channel] != nullptr)
                destChannels[channel][frame] = decode (scratch.data() + i * sampleBytes);

            if (++channel == channels)
            {
                channel = 0;
                ++frame;
            }
        }

        samplesRead += count;
        remaining -= count;
    }

    // The file shrank since it was opened: it now ends after its last whole frame, and the
    // rest reads as silence, as past the end of a file that was that short to begin with.
    if (shrank)
    {
        // A partly read frame is cleared too: stereo with 5 samples read gives 2 whole frames, so
        // clearing starts at the frame whose left sample was written.
        const auto framesRead = static_cast<int> (samplesRead / channels);
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer + framesRead, numSamples - framesRead);
    }

    // Destination channels the file lacks read as silence.
    for (int c = channels; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::memset (destChannels[c] + startOffsetInDestBuffer, 0, sizeof (int) * static_cast<size_t> (numSamples));

    return true;
}

// On success the reader owns the stream; on failure it is deleted only when the caller asked for
// that.
juce::AudioFormatReader* PcmInputReader::create (juce::InputStream* stream, const juce::String& formatName,
                                                 LayoutReader readLayout, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;

    juce::String refusal;

    if (const auto layout = readLayout (*stream, refusal))
        return new PcmInputReader (stream, formatName, *layout);

    if (deleteStreamIfOpeningFails)
        delete stream;

    return nullptr;
}

OpenedInputFile PcmInputReader::open (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName,
                                      LayoutReader readLayout)
{
    OpenedInputFile opened;

    if (stream == nullptr)
    {
        opened.refusal = unreadableInputRefusal;
        return opened;
    }

    // On failure the refusal is the parser's, and the stream is deleted as the unique pointer goes
    // out of scope.
    if (const auto layout = readLayout (*stream, opened.refusal))
        opened.reader = std::make_unique<PcmInputReader> (stream.release(), formatName, *layout);

    return opened;
}
