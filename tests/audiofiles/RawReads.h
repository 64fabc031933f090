#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// Reads that compare a reader with another sample for sample, bit for bit.
namespace raw_reads
{
// Per channel the samples as the reader delivers them: left-aligned ints, or float bits.
using Channels = std::vector<std::vector<int>>;

inline std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

// The raw samples of [start, start + count). Samples a reader leaves unwritten keep a marker.
inline Channels readRaw (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    Channels channels (reader.numChannels, std::vector<int> (static_cast<size_t> (count), 0x5a5a5a5a));
    std::vector<int*> pointers;

    for (auto& channel : channels)
        pointers.push_back (channel.data());

    reader.read (pointers.data(), static_cast<int> (pointers.size()), start, count, false);
    return channels;
}
}
