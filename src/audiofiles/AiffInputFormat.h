#pragma once

#include "audiofiles/InputAudioFormat.h"
#include "audiofiles/PcmInputReader.h"

#include <optional>

// The AIFF format that input files are read with: AIFF and AIFF-C files of the sample codings
// JUCE's reader takes (big-endian integers, "sowt" little-endian integers, 32-bit floats),
// parsed here so that no chunk size is trusted past the end of the file. Only the COMM and
// SSND chunks are read; every other chunk is stepped over by its size. Writing is left to
// JUCE's own AIFF writer.
class AiffInputFormat : public InputAudioFormat
{
public:
    AiffInputFormat();

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    // Says which refusal applies to an AIFF file that it does not open.
    OpenedInputFile openReader (std::unique_ptr<juce::InputStream> stream) override;

    // The samples' layout from the stream's position on; or nothing, with the refusal that
    // applies: a sample coding we do not read, or no AIFF file that makes sense. The
    // stream's position is left anywhere.
    static std::optional<PcmInputReader::Layout> readLayout (juce::InputStream& stream, juce::String& refusal);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiffInputFormat)
};
