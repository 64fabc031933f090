#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The FLAC format that input files are read with: its reader checks every frame against the
// stream's header (see FlacInputReader). Writing is left to JUCE's own FLAC writer.
class FlacInputFormat : public juce::AudioFormat
{
public:
    FlacInputFormat();
    ~FlacInputFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

private:
    juce::FlacAudioFormat writerFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacInputFormat)
};
