#pragma once

#include "audiofiles/InputAudioFormat.h"
#include "audiofiles/PcmInputReader.h"

#include <optional>

// The WAV format that input files are read with: RIFF and RF64 files of PCM or float samples,
// parsed here so that no chunk size is trusted past the end of the file. Only the format and
// data chunks are read; every other chunk is stepped over by its size. Writing is left to
// JUCE's own WAV writer.
class WavInputFormat : public InputAudioFormat
{
public:
    WavInputFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    // Says which refusal applies to a WAV file that it does not open.
    OpenedInputFile openReader (std::unique_ptr<juce::InputStream> stream) override;

    // The samples' layout from the stream's position on; or nothing, with the refusal that
    // applies: a sample coding we do not read, or no WAV file that makes sense. The stream's
    // position is left anywhere.
    static std::optional<PcmInputReader::Layout> readLayout (juce::InputStream& stream, juce::String& refusal);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavInputFormat)
};
