#include "audiofiles/Mp3InputFormat.h"

#include "audiofiles/InputContainer.h"
#include "audiofiles/InputFileStream.h"
#include "audiofiles/Mp3InputReader.h"

// The name and extension of the framework's MP3 format, so that the file wildcard stays the same.
Mp3InputFormat::Mp3InputFormat()
    : InputAudioFormat ("MP3 file", ".mp3", true, nullptr)
{
}

juce::int64 Mp3InputFormat::longestLength (juce::int64 numBytes) noexcept
{
    return juce::jmax (juce::int64 { 0 }, numBytes) / smallestFrameBytes * samplesPerFrame;
}

juce::AudioFormatReader* Mp3InputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // libmpg123 starts at the first of the frames that made the bytes MP3, past any tags and
    // zeros, and sees nothing of the bytes before it.
    const auto start = findMpegAudioStart (*sourceStream);
    const auto position = sourceStream->getPosition();

    if (start < 0 || ! sourceStream->setPosition (start))
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;

        return nullptr;
    }

    // An open file keeps the scan of its first reader for the further ones.
    auto* file = dynamic_cast<InputFileStream*> (sourceStream);
    auto reader = std::make_unique<Mp3InputReader> (
        sourceStream, file != nullptr ? std::dynamic_pointer_cast<const Mp3StreamScan> (file->getScan()) : nullptr);

    if (reader->isOpen())
    {
        if (file != nullptr)
            file->keepScan (reader->getScan());

        return reader.release();
    }

    if (! deleteStreamIfOpeningFails)
    {
        reader->releaseStream();
        sourceStream->setPosition (position);
    }

    return nullptr;
}
