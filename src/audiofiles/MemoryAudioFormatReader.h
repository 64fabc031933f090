#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// An audio format reader over samples held in memory. The compressed formats' decoders
// allocate while they read, so the preview, which reads on the audio thread, plays those
// files from a decoded copy instead.
class MemoryAudioFormatReader : public juce::AudioFormatReader
{
public:
    MemoryAudioFormatReader (juce::AudioBuffer<float> samples, double sampleRate, const juce::String& formatName);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The largest decoded copy, in samples over all channels (256 MB of floats); longer
    // files stay with their decoder.
    static constexpr juce::int64 maximumDecodedSamples = juce::int64 { 1 } << 26;

    // Returns a reader whose reads do not allocate: the given one for uncompressed files,
    // else a decoded copy when the file has at most maximumSamples samples over all its
    // channels. A longer file or a failed decode keeps the given reader.
    static std::unique_ptr<juce::AudioFormatReader> makeRealtimeReader (std::unique_ptr<juce::AudioFormatReader> reader,
                                                                        juce::int64 maximumSamples = maximumDecodedSamples);

    // True when reading the reader neither allocates nor runs a decoder: the uncompressed
    // formats' readers and decoded copies.
    static bool readsWithoutDecoding (const juce::AudioFormatReader& reader);

private:
    juce::AudioBuffer<float> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryAudioFormatReader)
};
