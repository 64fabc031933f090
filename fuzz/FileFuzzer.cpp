// libFuzzer target: arbitrary bytes as an input audio file.
#include "FileFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Kept for the whole run and never destroyed: the run ends with exit().
file_fuzzing::FileFuzzTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = new file_fuzzing::FileFuzzTarget();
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
