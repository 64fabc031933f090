/*
 * Serves reads from a float buffer decoded once, and turns another reader into such a buffer when
 * its whole content fits a sample limit, so reads then only copy or clear memory.
 */
#include "audiofiles/MemoryAudioFormatReader.h"

MemoryAudioFormatReader::MemoryAudioFormatReader (juce::AudioBuffer<float> samplesToUse, double rate,
                                                  const juce::String& formatName)
    : juce::AudioFormatReader (nullptr, formatName),
      samples (std::move (samplesToUse))
{
    sampleRate = rate;
    bitsPerSample = 32;
    lengthInSamples = samples.getNumSamples();
    numChannels = static_cast<unsigned int> (samples.getNumChannels());
    usesFloatingPointData = true;
}

bool MemoryAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                           juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part of the request past the end and trims numSamples; e.g. length 100, start 90,
    // 20 asked: the last 10 are zeroed and numSamples becomes 10.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    // A start left after the trim lies below the buffer's int length.
    const auto start = static_cast<int> (startSampleInFile);

    for (int c = 0; c < numDestChannels; ++c)
    {
        // Null destination channels are skipped; those beyond the buffer's channels get zeros.
        if (auto* destination = reinterpret_cast<float*> (destChannels[c]))
        {
            if (c < samples.getNumChannels())
                juce::FloatVectorOperations::copy (destination + startOffsetInDestBuffer, samples.getReadPointer (c, start),
                                                   numSamples);
            else
                juce::FloatVectorOperations::clear (destination + startOffsetInDestBuffer, numSamples);
        }
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> MemoryAudioFormatReader::makeRealtimeReader (
    std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 maximumSamples)
{
    // A reader already in memory is returned as it is, so a second call decodes nothing.
    if (reader == nullptr || dynamic_cast<const MemoryAudioFormatReader*> (reader.get()) != nullptr)
        return reader;

    const auto& format = reader->getFormatName();
    const auto length = reader->lengthInSamples;
    const auto channels = static_cast<juce::int64> (reader->numChannels);

    // E.g. stereo of 10 million frames is 20 million samples, above 2^24 = 16,777,216, so the
    // given reader is kept.
    if (length <= 0 || channels <= 0 || length * channels > maximumSamples)
        return reader;

    juce::AudioBuffer<float> decoded (static_cast<int> (channels), static_cast<int> (length));

    // A failed decode returns the given reader rather than a partly filled copy.
    if (! reader->read (&decoded, 0, static_cast<int> (length), 0, true, true))
        return reader;

    return std::make_unique<MemoryAudioFormatReader> (std::move (decoded), reader->sampleRate, format);
}
