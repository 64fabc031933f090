#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The MP3 format that input files are read with: the framework's reader, whose length (taken
// from a VBR header when there is one) is cut to what the file's bytes can hold.
class Mp3InputFormat : public juce::MP3AudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    // The smallest frame that a stated bit rate gives (MPEG-2 Layer III at 8 kbit/s and
    // 24 kHz), and the samples the framework's reader counts for any frame.
    static constexpr juce::int64 smallestFrameBytes = 24;
    static constexpr juce::int64 samplesPerFrame = 1152;

    // The most samples that the bytes from the stream's start to its end can hold.
    static juce::int64 longestLength (juce::int64 numBytes) noexcept;
};
