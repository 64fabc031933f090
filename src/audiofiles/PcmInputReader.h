#pragma once

#include "audiofiles/OpenedInputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>

// Reads the interleaved samples of an uncompressed file whose container a parser has already
// checked (WavInputFormat, AiffInputFormat), delivering them as JUCE's WAV and AIFF readers do:
// integers left-aligned in 32 bits, 32-bit floats as their bits. Reading never allocates. A
// file cut short while it is open reads as silence from its last whole frame on.
class PcmInputReader : public juce::AudioFormatReader
{
public:
    enum class Encoding
    {
        signedInteger,
        // Offset binary: 8-bit WAV.
        unsignedInteger,
        floatingPoint
    };

    // Where the samples are and how they are stored; the parser bounds numFrames by the
    // bytes the stream holds.
    struct Layout
    {
        double sampleRate = 0.0;
        unsigned int numChannels = 0;
        unsigned int bitsPerSample = 0;
        Encoding encoding = Encoding::signedInteger;
        bool littleEndian = true;
        juce::int64 dataStart = 0;
        juce::int64 numFrames = 0;
    };

    // Bytes a sample of the given size takes in the file.
    static constexpr unsigned int bytesPerSample (unsigned int bits) noexcept { return (bits + 7) / 8; }

    // Takes the stream over.
    PcmInputReader (juce::InputStream* stream, const juce::String& formatName, const Layout& layout);

    // A container's parser: the layout from the stream's position on, or nothing with the
    // refusal that applies. The stream's position is left anywhere.
    using LayoutReader = std::optional<Layout> (*) (juce::InputStream& stream, juce::String& refusal);

    // A reader of the stream when the parser gives a layout; otherwise null, and the stream
    // is deleted or left to the caller as a format's createReaderFor is asked to.
    static juce::AudioFormatReader* create (juce::InputStream* stream, const juce::String& formatName,
                                            LayoutReader readLayout, bool deleteStreamIfOpeningFails);

    // A reader of the stream, taken over, when the parser gives a layout; otherwise the
    // parser's refusal.
    static OpenedInputFile open (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName,
                                 LayoutReader readLayout);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The samples pass through this many bytes at a time.
    static constexpr int scratchBytes = 8192;

private:
    bool decodes() const noexcept;
    int decode (const juce::uint8* sample) const noexcept;

    const Layout layout;
    const int sampleBytes;
    std::array<juce::uint8, scratchBytes> scratch {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PcmInputReader)
};
