#include "audiofiles/FlacInputFormat.h"

#include "audiofiles/FlacInputReader.h"
#include "audiofiles/InputContainer.h"

FlacInputFormat::FlacInputFormat()
    : InputAudioFormat ("FLAC file", ".flac", true, std::make_unique<juce::FlacAudioFormat>())
{
}

juce::AudioFormatReader* FlacInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // libFLAC steps over one ID3v2 tag at most: it is given the stream from "fLaC" on.
    if (const auto flacStart = findEndOfId3v2Tags (*sourceStream); flacStart > sourceStream->getPosition())
        sourceStream->setPosition (flacStart);

    auto reader = std::make_unique<FlacInputReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->releaseStream();

    return nullptr;
}
