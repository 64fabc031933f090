#pragma once

#include "plugin/DevuvuduzavAudioProcessor.h"

#include <cstddef>
#include <cstdint>

namespace state_fuzzing
{
// The input file that some seed states name; its path is fixed because a state holds it.
juce::File getFuzzInputFile();

// Writes that file (a short synthetic kick at 44.1 kHz) unless it is there already.
bool prepareFuzzInputFile();

// Hands one blob to the processor's state loader, then checks what every load must leave
// behind: processing running again, envelopes in their normal form within the length bound,
// a finite level, and a state of the processor's own that reads back to itself.
// Returns what went wrong, or an empty string.
juce::String applyStateBlob (DevuvuduzavAudioProcessor& processor, const std::uint8_t* data, std::size_t size);
}
