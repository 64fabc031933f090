/*
 * Adapts a read-only format to juce::AudioFormat. The writing queries and createWriterFor forward
 * to the owned writing format, or give empty results and null without one. openReader wraps
 * createReaderFor into an OpenedInputFile that holds either a reader or a refusal.
 */
#include "audiofiles/InputAudioFormat.h"

InputAudioFormat::InputAudioFormat (const juce::String& name, const juce::String& extensions, bool isCompressedFormat,
                                    std::unique_ptr<juce::AudioFormat> formatThatWrites)
    : juce::AudioFormat (juce::StringRef (name), juce::StringRef (extensions)), compressed (isCompressedFormat), writingFormat (std::move (formatThatWrites))
{
}

InputAudioFormat::~InputAudioFormat() = default;

juce::Array<int> InputAudioFormat::getPossibleSampleRates()
{
    return writingFormat != nullptr ? writingFormat->getPossibleSampleRates() : juce::Array<int>();
}

juce::Array<int> InputAudioFormat::getPossibleBitDepths()
{
    return writingFormat != nullptr ? writingFormat->getPossibleBitDepths() : juce::Array<int>();
}

juce::StringArray InputAudioFormat::getQualityOptions()
{
    return writingFormat != nullptr ? writingFormat->getQualityOptions() : juce::StringArray();
}

juce::AudioFormatWriter* InputAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                            unsigned int numberOfChannels, int bitsPerSample,
                                                            const juce::StringPairArray& metadataValues,
                                                            int qualityOptionIndex)
{
    // Without a writing format, null tells the caller that nothing can be written.
    if (writingFormat == nullptr)
        return nullptr;

    return writingFormat->createWriterFor (streamToWriteTo, sampleRateToUse, numberOfChannels, bitsPerSample,
                                           metadataValues, qualityOptionIndex);
}

OpenedInputFile InputAudioFormat::openReader (std::unique_ptr<juce::InputStream> stream)
{
    OpenedInputFile opened;

    // createReaderFor is told not to delete the stream on failure, so the unique_ptr still owns it
    // and frees it when no reader is made.
    if (stream != nullptr)
        opened.reader.reset (createReaderFor (stream.get(), false));

    // The reader now owns the stream, so the unique_ptr lets go of it to avoid a double delete. A
    // null stream also falls through to the refusal.
    if (opened.reader != nullptr)
        stream.release();
    else
        opened.refusal = unreadableInputRefusal;

    return opened;
}
