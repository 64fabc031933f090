#pragma once

#include "plugin/DevuvuduzavAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace state_fuzzing
{
// The input file that some seed states name; its path is fixed because a state holds it.
juce::File getFuzzInputFile();

// Writes that file (a short synthetic kick at 44.1 kHz) unless it is there already.
bool prepareFuzzInputFile();

// Hands one blob to the processor's state loader, then checks what every load must leave
// behind: processing running again, envelopes in their normal form within the length bound,
// a finite level, and a state of the processor's own that reads back to itself.
// Returns what went wrong, or an empty string. When stateThatReadsBack is given, an own state
// equal to it is taken as already shown to read back on this processor (most blobs leave the
// state as it was) and not loaded again; it is set to every own state that reads back.
juce::String applyStateBlob (DevuvuduzavAudioProcessor& processor, const std::uint8_t* data, std::size_t size,
                             juce::MemoryBlock* stateThatReadsBack = nullptr);

// True when the blob is a state whose input file path names an existing file: one that the
// processor will try to open.
bool namesExistingFile (const std::uint8_t* data, std::size_t size);

// Where a fuzzing run sends its blobs. A processor that holds an input file reloads it with
// its own state, and so waits for the engine's running job at every blob. Blobs that name no
// existing file therefore go to a processor that has never loaded one, and never wait; blobs
// that name one go to a second processor, which keeps its file between them, so that the
// engine extracts with their parameters and loads them over a file and a running job.
class StateFuzzTarget
{
public:
    // As applyStateBlob, on the processor that the blob belongs to.
    juce::String apply (const std::uint8_t* data, std::size_t size);

private:
    std::unique_ptr<DevuvuduzavAudioProcessor> withoutFile = std::make_unique<DevuvuduzavAudioProcessor>();
    std::unique_ptr<DevuvuduzavAudioProcessor> withFile = std::make_unique<DevuvuduzavAudioProcessor>();
    juce::MemoryBlock withoutFileReadsBack, withFileReadsBack;
};
}
