/*
 * Opens input files through a JUCE format manager and refuses any reader whose sample rate,
 * channel count or length falls outside what extraction accepts.
 */
#include "extraction/InputFileReaders.h"

#include <cmath>

namespace
{
constexpr unsigned int maximumChannels = 64;
}

void registerInputFormats (juce::AudioFormatManager& formatManager)
{
    formatManager.registerBasicFormats();
}

juce::String checkInputReader (const juce::AudioFormatReader& reader)
{
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < lowestInputSampleRate
        || reader.sampleRate > highestInputSampleRate)
        return "unsupported sample rate";

    if (reader.numChannels == 0)
        return "could not read this file";

    if (reader.numChannels > maximumChannels)
        return "too many channels";

    if (reader.lengthInSamples <= 0)
        return "the file holds no audio";

    // An empty string means the reader is accepted. The checks run in order, so only the first
    // failing one is reported.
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

    // A refused reader is dropped, so callers get either a reader with an empty refusal or no
    // reader with a message.
    if (opened.refusal.isNotEmpty())
        opened.reader.reset();

    return opened;
}
