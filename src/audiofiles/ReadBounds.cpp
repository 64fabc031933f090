/*
 * Clips a read to the file's samples, zeroing the destination outside them and shifting the read's
 * offset, start and count in place.
 */
#include "audiofiles/ReadBounds.h"

#include <cstring>

void clearChannels (int* const* channels, int numChannels, int offset, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c] + offset, 0, sizeof (int) * static_cast<size_t> (numSamples));
}

void silenceOutsideFile (int* const* destChannels, int numDestChannels, int& startOffsetInDestBuffer,
                         juce::int64& startSampleInFile, int& numSamples, juce::int64 lengthInSamples) noexcept
{
    // Past the end: the whole read is silenced first, then only what the file holds is read.
    if (const auto available = lengthInSamples - startSampleInFile; available < numSamples)
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        // Start 95, count 10, length 100: all 10 are cleared and 5 remain; a start past the length
        // leaves 0.
        numSamples = static_cast<int> (juce::jmax (juce::int64 { 0 }, available));
    }

    if (startSampleInFile < 0 && numSamples > 0)
    {
        // Start -3, count 10: 3 are cleared, and the read moves to file start 0, offset +3, count
        // 7.
        const auto before = static_cast<int> (juce::jmin (-startSampleInFile, static_cast<juce::int64> (numSamples)));
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, before);
        startOffsetInDestBuffer += before;
        startSampleInFile += before;
        numSamples -= before;
    }
}
