#include "extraction/InputFileReaders.h"

#include <cmath>

namespace
{
// The envelopes are rescaled by the ratio of two files' rates, so a damaged header's rate
// would blow their tables up.
constexpr double minimumSampleRate = 1000.0;
constexpr double maximumSampleRate = 1000000.0;

constexpr unsigned int maximumChannels = 64;
}

void registerInputFormats (juce::AudioFormatManager& formatManager)
{
    formatManager.registerBasicFormats();
}

juce::String checkInputReader (const juce::AudioFormatReader& reader)
{
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < minimumSampleRate
        || reader.sampleRate > maximumSampleRate)
        return "unsupported sample rate";

    if (reader.numChannels == 0)
        return "could not read this file";

    if (reader.numChannels > maximumChannels)
        return "too many channels";

    if (reader.lengthInSamples <= 0)
        return "the file holds no audio";

    return {};
}

OpenedInputFile openInputFile (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    OpenedInputFile opened;
    opened.reader.reset (formatManager.createReaderFor (file));

    if (opened.reader == nullptr)
    {
        opened.refusal = "could not read this file";
        return opened;
    }

    opened.refusal = checkInputReader (*opened.reader);

    if (opened.refusal.isNotEmpty())
        opened.reader.reset();

    return opened;
}
