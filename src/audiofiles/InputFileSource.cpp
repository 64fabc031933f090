/*
 * Makes any number of streams and readers over one shared open file, each from its start; readers
 * go through openInputStream, so each is recognised and checked as a path's file is, and a source
 * without an open file yields null.
 */
#include "audiofiles/InputFileSource.h"

#include "audiofiles/InputFileReaders.h"

InputFileSource::InputFileSource (std::shared_ptr<const InputFileStream::OpenFile> file, const juce::File& filePath)
    : openFile (std::move (file)), path (filePath)
{
}

juce::InputStream* InputFileSource::createInputStream()
{
    if (openFile == nullptr)
        return nullptr;

    return new InputFileStream (openFile);
}

juce::int64 InputFileSource::hashCode() const
{
    return path.hashCode();
}

std::unique_ptr<juce::AudioFormatReader> InputFileSource::createReader (juce::AudioFormatManager& formatManager) const
{
    if (openFile == nullptr)
        return {};

    // Only the reader is kept; a refusal reason is dropped and shows as null.
    return openInputStream (formatManager, std::make_unique<InputFileStream> (openFile)).reader;
}
