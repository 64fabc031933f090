#pragma once

#include "audiofiles/InputFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An input file opened once, from which any number of streams and readers are made, each
// with its own position. They all read the file that was opened, whatever its path names
// later: a file replaced, or a link switched to another file or a pipe, while or after it
// loads does not reach them. Copies share the open file.
class InputFileSource : public juce::InputSource
{
public:
    InputFileSource (std::shared_ptr<const InputFileStream::OpenFile> openFile, const juce::File& path);

    // A new stream from the file's start; null when the source holds no open file.
    juce::InputStream* createInputStream() override;
    juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
    // The path's, without the file's time: a thumbnail cache knows the file by its path.
    juce::int64 hashCode() const override;

    // A reader of the file, recognised and checked as every input file is; null when refused.
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager) const;

private:
    std::shared_ptr<const InputFileStream::OpenFile> openFile;
    juce::File path;

    JUCE_LEAK_DETECTOR (InputFileSource)
};
