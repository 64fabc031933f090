// libFuzzer target: arbitrary bytes as a saved state for one processor.
#include "StateFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Kept for the whole run and never destroyed: the run ends with exit().
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
state_fuzzing::StateFuzzTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();

    if (! state_fuzzing::prepareFuzzInputFile())
    {
        std::fprintf (stderr, "cannot write %s\n", state_fuzzing::getFuzzInputFile().getFullPathName().toRawUTF8());
        std::abort();
    }

    target = new state_fuzzing::StateFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto problem = target->apply (data, size);

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
