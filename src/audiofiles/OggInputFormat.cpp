#include "audiofiles/OggInputFormat.h"

#include "audiofiles/OggInputReader.h"

// The name and extension of the framework's Ogg format, so that the file wildcard stays the same.
OggInputFormat::OggInputFormat()
    : InputAudioFormat ("Ogg-Vorbis file", ".ogg", true, nullptr)
{
}

juce::AudioFormatReader* OggInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<OggInputReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->releaseStream();

    return nullptr;
}
