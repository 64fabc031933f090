#include "extraction/MedianFilter.h"
#include "extraction/reference/ReferenceMedianFilter.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <cmath>

// The two shapes of the separation at 48 kHz: one frame across its 513 bins (window 51)
// and one bin across 150 frames (window 17). Magnitude-like data: positive, skewed; a new
// input each time, as in the separation, so that branch prediction cannot learn one.
namespace
{
std::vector<std::vector<float>> spectrumLikeInputs (int size)
{
    juce::Random random (5);
    std::vector<std::vector<float>> inputs (64, std::vector<float> (static_cast<std::size_t> (size)));
    for (auto& input : inputs)
        for (auto& v : input)
            v = std::pow (random.nextFloat(), 4.0f) * 100.0f;
    return inputs;
}
}

static void BM_MedianFilter (benchmark::State& state)
{
    const auto inputs = spectrumLikeInputs (static_cast<int> (state.range (0)));
    std::vector<float> output (inputs[0].size()), scratch;
    std::size_t next = 0;

    for (auto _ : state)
    {
        const auto& input = inputs[next++ % inputs.size()];
        medianFilter (input.data(), static_cast<int> (input.size()), output.data(), static_cast<int> (state.range (1)), scratch);
        benchmark::DoNotOptimize (output.data());
    }
}
BENCHMARK (BM_MedianFilter)->Args ({ 513, 51 })->Args ({ 150, 17 })->Args ({ 1025, 102 });

static void BM_ReferenceMedianFilter (benchmark::State& state)
{
    const auto inputs = spectrumLikeInputs (static_cast<int> (state.range (0)));
    std::size_t next = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (reference::medianFilter (inputs[next++ % inputs.size()], static_cast<int> (state.range (1))));
}
BENCHMARK (BM_ReferenceMedianFilter)->Args ({ 513, 51 })->Args ({ 150, 17 })->Args ({ 1025, 102 });
