#include "audiofiles/InputFileReaders.h"

#include "audiofiles/AiffInputFormat.h"
#include "audiofiles/FlacInputFormat.h"
#include "audiofiles/FlacInputReader.h"
#include "audiofiles/InputFileStream.h"
#include "audiofiles/Mp3InputFormat.h"
#include "audiofiles/OggInputFormat.h"
#include "audiofiles/PcmInputReader.h"
#include "audiofiles/WavInputFormat.h"

#include <cmath>

namespace
{
constexpr unsigned int maximumChannels = 64;
constexpr unsigned int maximumBytesPerSample = 4;

// Our WAV and AIFF reader passes samples through a fixed scratch buffer. It copes with a frame
// of any width, but the limits on channels and sample size keep at least 16 frames a pass, so
// that a read does not dwindle into a stream call per frame.
constexpr unsigned int framesPerScratchPass = 16;
static_assert (maximumChannels * maximumBytesPerSample * framesPerScratchPass <= PcmInputReader::scratchBytes,
               "a frame must stay far below the scratch buffer of the WAV and AIFF reader");

bool isSupportedSampleSize (const juce::AudioFormatReader& reader)
{
    // Our FLAC reader left-aligns any size that FLAC can hold. The WAV and AIFF reader decodes
    // only these and reads other sizes as silence.
    if (dynamic_cast<const FlacInputReader*> (&reader) != nullptr)
        return reader.bitsPerSample >= FlacInputReader::minimumBitsPerSample
            && reader.bitsPerSample <= FlacInputReader::maximumBitsPerSample;

    return reader.bitsPerSample == 8 || reader.bitsPerSample == 16 || reader.bitsPerSample == 24
        || reader.bitsPerSample == 32;
}
}

void registerInputFormats (juce::AudioFormatManager& formatManager)
{
    // The framework's basic formats, in its order, each read by our own reader.
    formatManager.registerFormat (new WavInputFormat(), true);
    formatManager.registerFormat (new AiffInputFormat(), false);
    formatManager.registerFormat (new FlacInputFormat(), false);
    formatManager.registerFormat (new OggInputFormat(), false);
    formatManager.registerFormat (new Mp3InputFormat(), false);
}

juce::String checkInputReader (const juce::AudioFormatReader& reader)
{
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < lowestInputSampleRate
        || reader.sampleRate > highestInputSampleRate)
        return "unsupported sample rate";

    // Compared as the unsigned count the reader holds: a WAV or AIFF channel field of 0x8000
    // or more is above an int16's range.
    if (reader.numChannels == 0)
        return unreadableInputRefusal;

    if (reader.numChannels > maximumChannels)
        return "too many channels";

    if (! isSupportedSampleSize (reader))
        return unsupportedEncodingRefusal;

    if (reader.lengthInSamples <= 0)
        return "the file holds no audio";

    // Selections and positions are ints.
    if (reader.lengthInSamples > longestInput)
        return "the file is too long";

    return {};
}

OpenedInputFile openInputFile (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    // Only regular files: a pipe named by a dropped path or a saved state would block the
    // host for ever, a device would never end.
    auto stream = InputFileStream::open (file);

    if (stream == nullptr)
        return { {}, unreadableInputRefusal, {} };

    auto source = std::make_shared<const InputFileSource> (stream->getOpenFile(), file);
    auto opened = openInputStream (formatManager, std::move (stream));

    if (opened.reader != nullptr)
        opened.source = std::move (source);

    return opened;
}

juce::String getInputFormatName (InputContainer container)
{
    // The framework's names, which our formats keep.
    switch (container)
    {
        case InputContainer::wav: return "WAV file";
        case InputContainer::aiff: return "AIFF file";
        case InputContainer::flac: return "FLAC file";
        case InputContainer::oggVorbis: return "Ogg-Vorbis file";
        case InputContainer::mp3: return "MP3 file";
        case InputContainer::unknown:
        case InputContainer::unreadAudio:
            break;
    }

    return {};
}

OpenedInputFile openInputStream (juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> stream)
{
    OpenedInputFile opened;

    if (stream == nullptr)
    {
        opened.refusal = unreadableInputRefusal;
        return opened;
    }

    const auto container = recogniseInputContainer (*stream);

    if (container == InputContainer::unreadAudio)
    {
        opened.refusal = unsupportedEncodingRefusal;
        return opened;
    }

    const auto formatName = getInputFormatName (container);
    juce::AudioFormat* format = nullptr;

    if (formatName.isNotEmpty())
        for (auto* registered : formatManager)
            if (registered->getFormatName() == formatName)
            {
                format = registered;
                break;
            }

    if (format == nullptr)
    {
        opened.refusal = unreadableInputRefusal;
        return opened;
    }

    if (auto* inputFormat = dynamic_cast<InputAudioFormat*> (format))
    {
        opened = inputFormat->openReader (std::move (stream));
    }
    else
    {
        opened.reader.reset (format->createReaderFor (stream.get(), false));

        if (opened.reader != nullptr)
            stream.release();
    }

    if (opened.reader == nullptr)
    {
        if (opened.refusal.isEmpty())
            opened.refusal = unreadableInputRefusal;

        return opened;
    }

    opened.refusal = checkInputReader (*opened.reader);

    if (opened.refusal.isNotEmpty())
        opened.reader.reset();

    return opened;
}
