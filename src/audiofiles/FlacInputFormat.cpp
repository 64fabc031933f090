#include "audiofiles/FlacInputFormat.h"

#include "audiofiles/FlacInputReader.h"

FlacInputFormat::FlacInputFormat()
    : InputAudioFormat ("FLAC file", ".flac", true, std::make_unique<juce::FlacAudioFormat>())
{
}

juce::AudioFormatReader* FlacInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FlacInputReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->releaseStream();

    return nullptr;
}
