#include "FileFuzzEntry.h"

#include "audiofiles/InputFileReaders.h"

#include <limits>

namespace file_fuzzing
{
namespace
{
constexpr int samplesPerRead = 3000;
constexpr unsigned int mostChannels = 64;

// The first file extension of the registered format that made the reader; empty if none did.
juce::String findExtension (juce::AudioFormatManager& formatManager, const juce::AudioFormatReader& reader)
{
    for (auto* format : formatManager)
        if (format->getFormatName() == reader.getFormatName() && ! format->getFileExtensions().isEmpty())
            return format->getFileExtensions()[0];

    return {};
}
}

double mostSamplesPerByte (const juce::String& extension)
{
    // PCM takes at least a byte a sample. A FLAC frame of constant subframes takes about 9
    // bytes for 65,535 samples; a 1-byte Vorbis packet (255 to a page of about 537 bytes)
    // gives up to 4,096 frames; an MPEG frame holds at most 1,152 after a 4-byte header.
    if (extension == ".wav" || extension == ".aiff")
        return 1.0;

    if (extension == ".flac")
        return 8192.0;

    if (extension == ".ogg")
        return 4096.0;

    if (extension == ".mp3")
        return 288.0;

    return 0.0;
}

juce::String checkReader (juce::AudioFormatReader& reader, const juce::String& extension, std::size_t inputBytes,
                          juce::AudioBuffer<float>& scratch)
{
    const auto channels = reader.numChannels;

    if (channels == 0 || channels > mostChannels || static_cast<int> (channels) > scratch.getNumChannels())
        return "channels " + juce::String (channels);

    if (! (reader.sampleRate >= lowestInputSampleRate && reader.sampleRate <= highestInputSampleRate))
        return "sample rate " + juce::String (reader.sampleRate);

    const auto length = reader.lengthInSamples;

    if (length <= 0)
        return "length " + juce::String (length);

    // In double: a claim near the int64 limit times the channels must not wrap round.
    if (const auto perByte = mostSamplesPerByte (extension); perByte > 0.0)
        if (static_cast<double> (length) * channels > static_cast<double> (inputBytes) * perByte)
            return "length " + juce::String (length) + " of " + juce::String (channels) + " channels in "
                 + juce::String (static_cast<juce::int64> (inputBytes)) + " bytes";

    const auto count = juce::jmin (samplesPerRead, scratch.getNumSamples());
    // A claim that no bound above covers may be near the int64 limit.
    const auto pastEnd = length < std::numeric_limits<juce::int64>::max() - 2 * (count + 1000) ? length + 1000 : length;
    const juce::int64 positions[] = { 0, length / 2, juce::jmax<juce::int64> (0, length - count / 2), pastEnd, length / 4 };

    for (const auto position : positions)
    {
        // The result is not checked: a damaged file may fail to read. Non-finite samples of a
        // float file are passed on as read; the engine and the preview silence them.
        scratch.clear (0, count);
        reader.read (scratch.getArrayOfWritePointers(), static_cast<int> (channels), position, count);
    }

    return {};
}

FileFuzzTarget::FileFuzzTarget()
    : scratch (static_cast<int> (mostChannels), samplesPerRead)
{
    registerInputFormats (formatManager);
}

juce::String FileFuzzTarget::apply (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream bytes (data, size, false);
    const auto container = recogniseInputContainer (bytes);

    if (bytes.getPosition() != 0)
        return "recognising the container moved the stream";

    auto opened = openInputStream (formatManager, std::make_unique<juce::MemoryInputStream> (data, size, false));

    // Bytes that no container we read recognises never reach a reader.
    if (container == InputContainer::unknown || container == InputContainer::unreadAudio)
    {
        const juce::String expected (container == InputContainer::unknown ? unreadableInputRefusal
                                                                          : unsupportedEncodingRefusal);

        if (opened.reader != nullptr)
            return "bytes of no container we read opened as " + opened.reader->getFormatName();

        if (opened.refusal != expected)
            return "bytes of no container we read refused with \"" + opened.refusal + "\"";

        return {};
    }

    if (opened.reader == nullptr)
        return opened.refusal.isEmpty() ? juce::String ("refused without a reason") : juce::String();

    if (opened.refusal.isNotEmpty())
        return "opened with a refusal";

    // Only the recognised container's format reads the bytes.
    if (opened.reader->getFormatName() != getInputFormatName (container))
        return "recognised as " + getInputFormatName (container) + ", opened as " + opened.reader->getFormatName();

    const auto problem = checkReader (*opened.reader, findExtension (formatManager, *opened.reader), size, scratch);
    return problem.isEmpty() ? problem : opened.reader->getFormatName() + ": " + problem;
}
}
