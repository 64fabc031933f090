#pragma once

#include "extraction/Envelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// Blending the re-synthesis with the recording, forming the residual, and the per-sample
// and per-bin gains of its noise-like and tonal parts.

// output[c][i] = (1 - m)·tonal[0][i] + m·filtered[c][i], m read from the mix envelope's
// table (range-tested); past filtered's end only the sine's share remains.
void blendWithEnvelope (const juce::AudioBuffer<float>& tonal, const juce::AudioBuffer<float>& filtered,
                        juce::AudioBuffer<float>& output, const Envelope& mixEnvelope);

// output = a - b over the smaller channel count and length samples. A length beyond either
// input throws std::out_of_range.
void subtractBuffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                      juce::AudioBuffer<float>& output, int length);

using GainMapping = std::function<double (double value)>;

// Scales every sample by mapping(curve[i]); past the curve's end its last entry holds.
void applyEnvelope (juce::AudioBuffer<float>& buffer, const std::vector<double>& curve, GainMapping mapping);

// Gain of a noise or tonality value 0..1: 1 - log10(9x + 1). Other values (NaN included)
// throw std::out_of_range.
double residualGainCurve (double x);

[[noreturn]] void throwValueOutOfRange();

// A copy of values extended with fill to at least minLength entries.
std::vector<double> padToLength (const std::vector<double>& values, int minLength, double fill);

// Soft mask numerator / (numerator + other), with the threshold of each index (the last
// threshold holds beyond the vector's end, at most 0.5) mapped to 0. An empty threshold
// vector throws std::out_of_range.
void computeSoftMask (const std::vector<float>& other, const std::vector<float>& numerator,
                      std::vector<float>& output, const std::vector<double>& thresholds);
