#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The Ogg Vorbis format that input files are read with: its reader checks every chained link
// against the first (see OggInputReader). It writes nothing.
class OggInputFormat : public juce::AudioFormat
{
public:
    OggInputFormat();
    ~OggInputFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    // Always null: input files are only read.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggInputFormat)
};
