#include "audiofiles/Mp3InputFormat.h"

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

    auto reader = std::make_unique<Mp3InputReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->releaseStream();

    return nullptr;
}
