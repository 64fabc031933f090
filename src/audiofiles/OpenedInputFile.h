#pragma once

#include "audiofiles/InputFileSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// What opening an input gave: a reader of the open file, or why there is none.
struct OpenedInputFile
{
    // Null when the file was refused.
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Why the file was refused, for the user ("could not read this file", "too many
    // channels", ...); empty when it was opened.
    juce::String refusal;
    // The file that reader reads, kept open, when it was opened from a path: readers made
    // from it later read those very bytes, whatever the path names by then.
    std::shared_ptr<const InputFileSource> source {};

    // Another reader of the same open file, with its own position, made while reader is
    // still held. Null when there is no open file, or when the new reader would not read
    // what reader reads (the file was rewritten in place between the two).
    std::unique_ptr<juce::AudioFormatReader> openAnotherReader (juce::AudioFormatManager& formatManager) const;
};

// The refusal of a file that no format reads, or whose loading failed for any reason.
constexpr const char* unreadableInputRefusal = "could not read this file";

// The refusal of a file whose container we know but whose samples are coded in a way we do
// not read.
constexpr const char* unsupportedEncodingRefusal = "unsupported sample format";
