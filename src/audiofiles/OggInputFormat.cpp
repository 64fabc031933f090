/*
 * Opens Ogg Vorbis input through OggInputReader in two ways: the framework's raw-pointer
 * createReaderFor, which returns null on failure, and openReader, which owns the stream and names
 * a refusal when the reader will not open.
 */
#include "audiofiles/OggInputFormat.h"

#include "audiofiles/OggInputReader.h"

namespace
{
constexpr const char* tooManyPagesRefusal = "too many Ogg pages";
}

// The name and extension of the framework's Ogg format, so that the file wildcard stays the same.
OggInputFormat::OggInputFormat()
    : InputAudioFormat ("Ogg-Vorbis file", ".ogg", true, nullptr)
{
}

juce::AudioFormatReader* OggInputFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<OggInputReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The reader deletes its stream when destroyed, so it lets go here when the caller keeps the
    // stream.
    if (! deleteStreamIfOpeningFails)
        reader->releaseStream();

    return nullptr;
}

OpenedInputFile OggInputFormat::openReader (std::unique_ptr<juce::InputStream> stream)
{
    OpenedInputFile opened;

    if (stream == nullptr)
    {
        opened.refusal = unreadableInputRefusal;
        return opened;
    }

    auto reader = std::make_unique<OggInputReader> (stream.get());

    if (reader->isOpen())
    {
        // The reader now owns the stream, so the unique_ptr gives it up to avoid deleting it
        // twice.
        stream.release();
        opened.reader = std::move (reader);
        return opened;
    }

    opened.refusal = reader->hasTooManyPages() ? tooManyPagesRefusal : unreadableInputRefusal;
    // The reader lets go so that only the unique_ptr deletes the stream when this returns.
    reader->releaseStream();
    return opened;
}
