#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A reader that decodes ahead on a background thread, for inputs too long to decode into
// memory: the audio thread then only copies from the buffered blocks. A read that finds its
// samples not yet buffered gives silence at once instead of waiting.
class ReadAheadAudioFormatReader : public juce::AudioFormatReader
{
public:
    ReadAheadAudioFormatReader (std::unique_ptr<juce::AudioFormatReader> source, juce::TimeSliceThread& thread);
    ~ReadAheadAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Asks for the samples from the position on and waits until they are buffered or the
    // time is up; true when they are. Message thread, before the preview plays from there.
    bool prefill (juce::int64 position, int timeoutMs);

    // Frames buffered ahead of the read position (about 5 s at 48 kHz).
    static constexpr int framesToBuffer = 1 << 18;

private:
    // A member, not a base: the buffering reader registers with the thread in its
    // constructor, which must not happen while this object's own construction still runs.
    std::unique_ptr<juce::BufferingAudioReader> buffered;
    juce::TimeSliceThread& readAheadThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadAudioFormatReader)
};
