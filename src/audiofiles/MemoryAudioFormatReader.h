#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// An audio format reader over samples held in memory. The preview reads on the audio
// thread, which must neither wait for the disk nor run a decoder (they allocate while they
// read), so it plays short files of every format from a decoded copy.
class MemoryAudioFormatReader : public juce::AudioFormatReader
{
public:
    MemoryAudioFormatReader (juce::AudioBuffer<float> samples, double sampleRate, const juce::String& formatName);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // The largest decoded copy, in samples over all channels: 2^24 floats (64 MB), about
    // 3 minutes of stereo at 44.1 kHz, per plug-in instance. Longer files are read ahead.
    static constexpr juce::int64 maximumDecodedSamples = juce::int64 { 1 } << 24;

    // Returns a reader whose reads touch only memory: the given one when it already is a
    // decoded copy, else a decoded copy when the file has at most maximumSamples samples
    // over all its channels. A longer file or a failed decode keeps the given reader.
    static std::unique_ptr<juce::AudioFormatReader> makeRealtimeReader (std::unique_ptr<juce::AudioFormatReader> reader,
                                                                        juce::int64 maximumSamples = maximumDecodedSamples);

private:
    juce::AudioBuffer<float> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryAudioFormatReader)
};
