/*
 * Times a forward transform followed by its inverse over 16 random frames at orders 10 and 11
 * (1024 and 2048 points). JUCE's FFT is called once per frame, while MultiFrameFFT gets every
 * frame in one call. Both report frames as items, so their per-frame rates compare directly.
 */
#include "extraction/MultiFrameFFT.h"

#include <benchmark/benchmark.h>

#include <vector>

// Forward and inverse real transforms of the separation's frames (1024 at 44.1 and 48 kHz,
// 2048 at 96 kHz): JUCE's transform one frame at a time against the batched one.

namespace
{
std::vector<std::vector<float>> makeFrames (int numFrames, int size)
{
    juce::Random random (3);
    // Each frame holds 2 × size floats, the room JUCE's real-only transform needs to work in
    // place. The values are seeded, so every run sees the same input.
    std::vector<std::vector<float>> frames (static_cast<size_t> (numFrames), std::vector<float> (static_cast<size_t> (2 * size)));

    for (auto& frame : frames)
        for (auto& value : frame)
            value = random.nextFloat() * 2.0f - 1.0f;

    return frames;
}
}

static void BM_JuceForwardAndInverse (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    juce::dsp::FFT fft (order);
    auto frames = makeFrames (16, 1 << order);
    const auto source = frames;

    for (auto _ : state)
    {
        for (size_t f = 0; f < frames.size(); ++f)
        {
            // The transforms overwrite the frame in place, so it is refilled from the untouched
            // copy before each forward pass, and that copy is timed too.
            std::copy (source[f].begin(), source[f].end(), frames[f].begin());
            fft.performRealOnlyForwardTransform (frames[f].data(), false);
            fft.performRealOnlyInverseTransform (frames[f].data());
        }

        benchmark::DoNotOptimize (frames.front().data());
    }

    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (frames.size()));
}
BENCHMARK (BM_JuceForwardAndInverse)->Arg (10)->Arg (11);

static void BM_MultiFrameForwardAndInverse (benchmark::State& state)
{
    const auto order = static_cast<int> (state.range (0));
    MultiFrameFFT fft (order);
    auto frames = makeFrames (16, 1 << order);
    auto bins = frames;
    std::vector<const float*> inputs, binInputs;
    std::vector<float*> outputs, frameOutputs;

    for (size_t f = 0; f < frames.size(); ++f)
    {
        inputs.push_back (frames[f].data());
        outputs.push_back (bins[f].data());
        binInputs.push_back (bins[f].data());
        frameOutputs.push_back (frames[f].data());
    }

    const auto numFrames = static_cast<int> (frames.size());

    for (auto _ : state)
    {
        // Forward writes bins into the second set of buffers and inverse writes back into the
        // frames, so each iteration starts from the previous round trip's output.
        fft.forward (inputs.data(), outputs.data(), numFrames);
        fft.inverse (binInputs.data(), frameOutputs.data(), numFrames);
        benchmark::DoNotOptimize (frames.front().data());
    }

    state.SetItemsProcessed (state.iterations() * numFrames);
}
BENCHMARK (BM_MultiFrameForwardAndInverse)->Arg (10)->Arg (11);
