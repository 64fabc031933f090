#pragma once

#include "audiofiles/OpenedInputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The base of the formats that input files are read with: each reads through a reader of its
// own and leaves writing, where there is any, to the framework's format of its kind.
class InputAudioFormat : public juce::AudioFormat
{
public:
    // The extensions are separated by spaces (".aiff .aif"). Without a writing format the
    // format writes nothing.
    InputAudioFormat (const juce::String& name, const juce::String& extensions, bool compressed,
                      std::unique_ptr<juce::AudioFormat> writingFormat);
    ~InputAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return compressed; }
    juce::StringArray getQualityOptions() override;

    // Opens a stream that holds this format's container, taking it over: a reader, or why
    // there is none. This one refuses whatever createReaderFor does not open as unreadable;
    // a format that can tell a coding it does not read from a damaged file says which.
    virtual OpenedInputFile openReader (std::unique_ptr<juce::InputStream> stream);

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

private:
    const bool compressed;
    const std::unique_ptr<juce::AudioFormat> writingFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputAudioFormat)
};
