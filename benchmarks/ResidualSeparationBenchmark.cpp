/*
 * Times Extractor::separateTonalAndNoise on a synthetic stereo residual. The residual is faint
 * noise plus a sine whose frequency differs per channel, and the noise and tonal envelopes are
 * constant.
 */
#include "extraction/Extractor.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The separation on the longest residual an extraction makes: 1.6 s of stereo at 48 kHz.
static void BM_SeparateTonalAndNoise (benchmark::State& state)
{
    constexpr int sampleRate = 48000;
    // 1.6 s at 48 kHz: 1.6 × 48000 = 76800 frames.
    constexpr int numSamples = 76800;

    juce::AudioBuffer<float> residual (2, numSamples);
    // A fixed seed gives the same noise on every run, so timings stay comparable.
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            residual.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f)
                                          + 0.3f * std::sin (0.02f * static_cast<float> (i) * (1.0f + 0.1f * static_cast<float> (c))));

    Envelope noise, tonal;
    // Flat envelopes with one value per sample, at 0.2 for noise and 0.1 for tonal.
    noise.values.assign (numSamples, 0.2);
    tonal.values.assign (numSamples, 0.1);

    const Extractor extractor;
    juce::AudioBuffer<float> noiseOut, tonalOut;

    for (auto _ : state)
    {
        extractor.separateTonalAndNoise (residual, sampleRate, noiseOut, tonalOut, noise, tonal);
        benchmark::DoNotOptimize (noiseOut.getReadPointer (0));
        benchmark::DoNotOptimize (tonalOut.getReadPointer (0));
    }
}
BENCHMARK (BM_SeparateTonalAndNoise)->Unit (benchmark::kMillisecond);
