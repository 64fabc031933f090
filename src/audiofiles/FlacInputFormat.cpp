#include "audiofiles/FlacInputFormat.h"

#include "audiofiles/FlacInputReader.h"

FlacInputFormat::FlacInputFormat()
    : juce::AudioFormat ("FLAC file", ".flac")
{
}

FlacInputFormat::~FlacInputFormat() = default;

juce::Array<int> FlacInputFormat::getPossibleSampleRates()
{
    return writerFormat.getPossibleSampleRates();
}

juce::Array<int> FlacInputFormat::getPossibleBitDepths()
{
    return writerFormat.getPossibleBitDepths();
}

bool FlacInputFormat::canDoStereo()
{
    return true;
}

bool FlacInputFormat::canDoMono()
{
    return true;
}

bool FlacInputFormat::isCompressed()
{
    return true;
}

juce::StringArray FlacInputFormat::getQualityOptions()
{
    return writerFormat.getQualityOptions();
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

juce::AudioFormatWriter* FlacInputFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                           unsigned int numberOfChannels, int bitsPerSample,
                                                           const juce::StringPairArray& metadataValues,
                                                           int qualityOptionIndex)
{
    return writerFormat.createWriterFor (streamToWriteTo, sampleRateToUse, numberOfChannels, bitsPerSample,
                                         metadataValues, qualityOptionIndex);
}
