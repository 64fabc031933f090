#include "audiofiles/ReadAheadAudioFormatReader.h"

namespace
{
// Enough to cover the first blocks of a preview at any host rate.
constexpr int prefillFrames = 8192;
}

ReadAheadAudioFormatReader::ReadAheadAudioFormatReader (std::unique_ptr<juce::AudioFormatReader> source,
                                                        juce::TimeSliceThread& thread)
    : juce::AudioFormatReader (nullptr, source->getFormatName()),
      readAheadThread (thread)
{
    sampleRate = source->sampleRate;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    metadataValues = source->metadataValues;
    bitsPerSample = 32;
    usesFloatingPointData = true;

    // Last: from here on the read-ahead thread works on it.
    buffered = std::make_unique<juce::BufferingAudioReader> (source.release(), thread, framesToBuffer);

    // The audio thread must never wait for the decoder.
    buffered->setReadTimeout (0);
}

ReadAheadAudioFormatReader::~ReadAheadAudioFormatReader() = default;

bool ReadAheadAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                              juce::int64 startSampleInFile, int numSamples)
{
    return buffered->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
}

bool ReadAheadAudioFormatReader::prefill (juce::int64 position, int timeoutMs)
{
    const auto start = juce::jlimit (juce::int64 { 0 }, juce::jmax (juce::int64 { 0 }, lengthInSamples - 1), position);
    const auto count = static_cast<int> (juce::jmin (static_cast<juce::int64> (prefillFrames), lengthInSamples - start));

    if (count <= 0)
        return true;

    // One channel shows whether the blocks are there: every block holds all channels.
    juce::HeapBlock<int> scratch (static_cast<size_t> (count));
    int* const destination[] = { scratch.get() };
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (0, timeoutMs));

    for (;;)
    {
        // Each read also moves the read-ahead to this position.
        if (read (destination, 1, start, count, false))
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        readAheadThread.notify();
        juce::Thread::sleep (1);
    }
}
