#include "audiofiles/Mp3InputFormat.h"

namespace
{
// The framework's reader, whose reads past the frames give silence without calling the read
// failed: a length from a VBR header may run past them by up to the bound.
class SilentPastTheEndReader : public juce::AudioFormatReader
{
public:
    explicit SilentPastTheEndReader (std::unique_ptr<juce::AudioFormatReader> readerToWrap)
        : juce::AudioFormatReader (nullptr, readerToWrap->getFormatName()),
          source (std::move (readerToWrap))
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        lengthInSamples = source->lengthInSamples;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
        metadataValues = source->metadataValues;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // The framework's reader clears what it could not decode.
        source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> source;
};
}

juce::int64 Mp3InputFormat::longestLength (juce::int64 numBytes) noexcept
{
    return juce::jmax (juce::int64 { 0 }, numBytes) / smallestFrameBytes * samplesPerFrame;
}

juce::AudioFormatReader* Mp3InputFormat::createReaderFor (juce::InputStream* sourceStream,
                                                         bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    const auto start = sourceStream->getPosition();
    const auto total = sourceStream->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::MP3AudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));

    if (reader == nullptr)
        return nullptr;

    // A VBR header's frame count is a claim: nearly 2^32 frames in a few bytes gives a length
    // of trillions of samples. A stream of unknown size keeps the framework's length, as
    // nothing bounds it.
    if (total >= 0)
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, longestLength (total - juce::jmax (juce::int64 { 0 }, start)));

    if (reader->lengthInSamples > 0)
        return new SilentPastTheEndReader (std::move (reader));

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
