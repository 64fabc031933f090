#pragma once

#include "audiofiles/InputAudioFormat.h"
#include "audiofiles/InputContainer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

// Opens input files through readers checked against what real recordings look like, so that
// a damaged or crafted file is refused, with a short reason, before any sample is read.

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

// Opens a stream's content as input audio, or refuses it with a reason. Takes the stream over.
// Its first bytes decide which registered format reads it (by the format's name, "WAV file",
// ...); no other format sees them. Audio of a kind we do not read is refused as an
// unsupported sample format, bytes of no kind we know as unreadable.
OpenedInputFile openInputStream (juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> stream);

// The name of the registered format that reads the container, or nothing for one that no
// format reads.
juce::String getInputFormatName (InputContainer container);

// Checks an open reader against the limits; returns the refusal, or an empty string.
juce::String checkInputReader (const juce::AudioFormatReader& reader);
