#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>

namespace file_fuzzing
{
// The most samples (frames times channels) that one byte of a format's file can hold, by
// its first file extension; 0 where a file's length cannot be bounded by its size.
double mostSamplesPerByte (const juce::String& extension);

// Checks what a reader opened on inputBytes bytes claims against what they can hold, then
// reads a few thousand samples as float at its start, middle, end, past the end and after a
// backwards seek, into the scratch buffer (at least 64 channels), for the sanitizers to watch.
// extension is the first file extension of the reader's format. Returns what went wrong, or
// an empty string.
juce::String checkReader (juce::AudioFormatReader& reader, const juce::String& extension, std::size_t inputBytes,
                          juce::AudioBuffer<float>& scratch);

// Where a fuzzing run sends its inputs: each is opened as an input file, which must be refused
// when its first bytes are of no container we read and must otherwise open with the format
// of its container or be refused with a reason; the reader it yields is checked.
class FileFuzzTarget
{
public:
    FileFuzzTarget();

    // Returns what went wrong, or an empty string.
    juce::String apply (const std::uint8_t* data, std::size_t size);

private:
    juce::AudioFormatManager formatManager;
    juce::AudioBuffer<float> scratch;
};
}
