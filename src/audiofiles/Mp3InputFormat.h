#pragma once

#include "audiofiles/InputAudioFormat.h"

// The MP3 format that input files are read with: its reader decodes through libmpg123 (see
// Mp3InputReader) from the first of the frames that made the bytes MP3, with a length cut to
// what the file's bytes can hold. It writes nothing.
class Mp3InputFormat : public InputAudioFormat
{
public:
    Mp3InputFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    // The smallest frame that a stated bit rate gives (MPEG-2 Layer III at 8 kbit/s and
    // 24 kHz), and the most samples a frame holds.
    static constexpr juce::int64 smallestFrameBytes = 24;
    static constexpr juce::int64 samplesPerFrame = 1152;

    // The most samples that the bytes from the stream's start to its end can hold.
    static juce::int64 longestLength (juce::int64 numBytes) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3InputFormat)
};
