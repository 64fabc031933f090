#pragma once

#include "audiofiles/InputFileSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

// Opens input files through readers checked against what real recordings look like, so that
// a damaged or crafted file is refused, with a short reason, before any sample is read.

struct OpenedInputFile
{
    // Null when the file was refused.
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Why the file was refused, for the user ("could not read this file", "too many
    // channels", ...); empty when it was opened.
    juce::String refusal;
    // The file that reader reads, kept open, when it was opened from a path: readers made
    // from it later read those very bytes, whatever the path names by then.
    std::shared_ptr<const InputFileSource> source;

    // Another reader of the same open file, with its own position, made while reader is
    // still held. Null when there is no open file, or when the new reader would not read
    // what reader reads (the file was rewritten in place between the two).
    std::unique_ptr<juce::AudioFormatReader> openAnotherReader (juce::AudioFormatManager& formatManager) const;
};

// The refusal of a file that no format reads, or whose loading failed for any reason.
constexpr const char* unreadableInputRefusal = "could not read this file";

// The rates an input file may have. The envelopes keep their durations across files, so
// their tables grow with the rate, and a damaged header's rate would blow them up.
constexpr double lowestInputSampleRate = 1000.0;
constexpr double highestInputSampleRate = 1000000.0;

// The most samples an input file may hold: selections and positions in it are ints.
constexpr juce::int64 longestInput = std::numeric_limits<int>::max();

// Registers the formats that input files are read with.
void registerInputFormats (juce::AudioFormatManager& formatManager);

// Opens a file, or refuses it with a reason. Every place that reads input files opens them here.
OpenedInputFile openInputFile (juce::AudioFormatManager& formatManager, const juce::File& file);

// Opens a stream's content as input audio, trying the format of the file extension (".wav",
// ...; may be empty) first, then the others; or refuses it with a reason. Takes the stream over.
OpenedInputFile openInputStream (juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> stream,
                                 const juce::String& fileExtension);

// Checks an open reader against the limits; returns the refusal, or an empty string.
juce::String checkInputReader (const juce::AudioFormatReader& reader);
