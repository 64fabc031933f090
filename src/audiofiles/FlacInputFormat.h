#pragma once

#include "audiofiles/InputAudioFormat.h"

// The FLAC format that input files are read with: its reader checks every frame against the
// stream's header (see FlacInputReader). Writing is left to JUCE's own FLAC writer.
class FlacInputFormat : public InputAudioFormat
{
public:
    FlacInputFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacInputFormat)
};
