#include "audiofiles/OggInputFormat.h"

#include "audiofiles/OggInputReader.h"

// The name and extension of the framework's Ogg format, so that the file wildcard stays the same.
OggInputFormat::OggInputFormat()
    : juce::AudioFormat ("Ogg-Vorbis file", ".ogg")
{
}

OggInputFormat::~OggInputFormat() = default;

juce::Array<int> OggInputFormat::getPossibleSampleRates()
{
    return {};
}

juce::Array<int> OggInputFormat::getPossibleBitDepths()
{
    return {};
}

bool OggInputFormat::canDoStereo()
{
    return true;
}

bool OggInputFormat::canDoMono()
{
    return true;
}

bool OggInputFormat::isCompressed()
{
    return true;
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

juce::AudioFormatWriter* OggInputFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
