/*
 * Times resampleBuffer converting a decaying stereo sine burst from 44.1 kHz to 48 kHz, with the
 * source copied back in before each timed call.
 */
#include "extraction/Resampling.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Converting a finished result of 1.5 s of stereo from 44.1 kHz to 48 kHz.
static void BM_ResampleBuffer44100To48000 (benchmark::State& state)
{
    // 1.5 s at 44.1 kHz: 1.5 × 44100 = 66150 frames.
    constexpr int numSamples = 66150;

    juce::AudioBuffer<float> source (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            source.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (i + 100 * c)) * std::exp (-static_cast<float> (i) / 20000.0f));

    juce::AudioBuffer<float> buffer;

    for (auto _ : state)
    {
        // resampleBuffer is handed buffer itself, so each iteration restores the 44.1 kHz source
        // first. The copy is kept out of the timing.
        state.PauseTiming();
        buffer.makeCopyOf (source);
        state.ResumeTiming();

        resampleBuffer (buffer, 44100.0, 48000.0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (BM_ResampleBuffer44100To48000)->Unit (benchmark::kMillisecond);
