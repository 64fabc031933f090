/*
 * Compares two ways of running a low-pass that follows a per-sample cutoff curve over a synthetic
 * stereo kick with snare and a little noise. One is the Extractor's repeatTrackingLowPass; the
 * other is the reference version, which retunes the JUCE filter at every sample. Both count
 * samples over both channels, so their rates compare directly.
 */
#include "extraction/Extractor.h"
#include "extraction/reference/ReferenceTrackingFilters.h"
#include "support/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// The extraction's worst case: 1.6 s of stereo at 48 kHz, four zero-phase passes along a
// cutoff curve that falls from 10 kHz to 50 Hz, then the peak levelling.
constexpr double sampleRate = 48000.0;
// 1.6 × 48000 = 76800 frames.
constexpr int numSamples = static_cast<int> (1.6 * sampleRate);

juce::AudioBuffer<float> makeInput()
{
    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.numChannels = 2;
    kick.lengthSeconds = 1.6;
    kick.snare = true;
    kick.noiseLevel = 0.01;
    return testing_support::makeSyntheticKick (kick);
}

std::vector<double> makeCurve()
{
    std::vector<double> curve (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        // t stays 0 for the first 0.1 s (4800 samples), then rises linearly to 1 over the next 0.5
        // s and holds there. For example, i = 16800 gives t = 12000 / 24000 = 0.5.
        const auto t = std::min (1.0, std::max (0.0, (i - 0.1 * sampleRate) / (0.5 * sampleRate)));
        // An exponential sweep from 10000 Hz at t = 0 to 50 Hz at t = 1. At t = 0.5 it is 10000 ×
        // sqrt(0.005), about 707 Hz.
        curve[static_cast<size_t> (i)] = 10000.0 * std::pow (50.0 / 10000.0, t);
    }

    return curve;
}

void repeatTrackingLowPassStereo (benchmark::State& state)
{
    const auto input = makeInput();
    const auto curve = makeCurve();

    Extractor extractor;
    // The curve is in hertz, so the extractor is given the 48 kHz rate before it filters.
    extractor.setFileSampleRate (sampleRate);
    juce::AudioBuffer<float> output;

    for (auto _ : state)
    {
        extractor.repeatTrackingLowPass (input, output, curve);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        // Keeps the writes to output from being treated as unused between iterations.
        benchmark::ClobberMemory();
    }

    // Items are samples: frames times two channels, 153600 per iteration.
    state.SetItemsProcessed (state.iterations() * numSamples * 2);
}

// The same with the JUCE filter retuned before every sample, for comparison.
void repeatTrackingLowPassStereoRetunedPerSample (benchmark::State& state)
{
    const auto input = makeInput();
    const auto curve = makeCurve();
    juce::AudioBuffer<float> output;

    for (auto _ : state)
    {
        reference::repeatTrackingLowPass (sampleRate, input, output, curve);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * numSamples * 2);
}
}

BENCHMARK (repeatTrackingLowPassStereo)->Unit (benchmark::kMillisecond);
BENCHMARK (repeatTrackingLowPassStereoRetunedPerSample)->Unit (benchmark::kMillisecond);
