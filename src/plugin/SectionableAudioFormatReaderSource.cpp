/*
 * Reads stop at sectionEnd instead of the file's end, and each sample read passes through the
 * shared finite-and-clip sanitiser.
 */
#include "plugin/SectionableAudioFormatReaderSource.h"

#include "audiofiles/NonFiniteSamples.h"

SectionableAudioFormatReaderSource::SectionableAudioFormatReaderSource (juce::AudioFormatReader* sourceReader,
                                                                        bool deleteReaderWhenThisIsDeleted)
    : juce::AudioFormatReaderSource (sourceReader, deleteReaderWhenThisIsDeleted)
{
}

void SectionableAudioFormatReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // An empty block leaves the position unchanged.
    if (info.numSamples < 1)
        return;

    const auto position = getNextReadPosition();

    // Counted in 64 bits so that positions past 2^31 samples cannot wrap into a huge read.
    const auto toRead = static_cast<int> (juce::jlimit<juce::int64> (0, info.numSamples, sectionEnd - position));

    // Example: with sectionEnd 1000, position 900 and a 256-sample block, 100 samples are read and
    // 156 are cleared; from 1000 on, nothing is read.
    if (toRead > 0)
    {
        getAudioFormatReader()->read (info.buffer, info.startSample, toRead, position, true, true);
        silenceNonFiniteAndClipSamples (*info.buffer, info.startSample, toRead, sampleLimit);
    }

    if (toRead < info.numSamples)
        info.buffer->clear (info.startSample + toRead, info.numSamples - toRead);

    // Moving the position past sectionEnd is what lets the transport's finished check end
    // playback.
    setNextReadPosition (position + info.numSamples);
}
