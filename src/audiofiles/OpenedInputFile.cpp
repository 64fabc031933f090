/*
 * Opens a second reader on the kept-open source and keeps it only if its format name, rate,
 * channels, length, sample size and float flag all match the first reader's; otherwise null.
 */
#include "audiofiles/OpenedInputFile.h"

std::unique_ptr<juce::AudioFormatReader> OpenedInputFile::openAnotherReader (juce::AudioFormatManager& formatManager) const
{
    if (reader == nullptr || source == nullptr)
        return {};

    auto another = source->createReader (formatManager);

    if (another == nullptr || another->getFormatName() != reader->getFormatName()
        || another->sampleRate != reader->sampleRate || another->numChannels != reader->numChannels
        || another->lengthInSamples != reader->lengthInSamples || another->bitsPerSample != reader->bitsPerSample
        || another->usesFloatingPointData != reader->usesFloatingPointData)
        return {};

    return another;
}
