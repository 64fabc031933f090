#pragma once

#include "audiofiles/InputAudioFormat.h"

// The Ogg Vorbis format that input files are read with: its reader checks every chained link
// against the first (see OggInputReader). It writes nothing.
class OggInputFormat : public InputAudioFormat
{
public:
    OggInputFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    // Says when a file is refused for holding more pages than are read.
    OpenedInputFile openReader (std::unique_ptr<juce::InputStream> stream) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggInputFormat)
};
