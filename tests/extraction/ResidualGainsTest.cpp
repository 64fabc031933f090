/*
 * Checks the fast residual-gain paths against slower forms bit for bit. applyEnvelopeGain is
 * compared with applyEnvelope under both gain laws, and computeSoftMask with reference::softMask
 * over zeros, signed zeros, negatives, NaNs and varied threshold counts. The comparisons are on
 * raw float bits, so any rounding difference fails, not just a large one.
 */
#include "extraction/AmplitudeShaping.h"
#include "extraction/ResidualSeparation.h"
#include "extraction/reference/ReferencePipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Seeds the generator with numSamples, so two calls of the same size give identical noise; samples
// lie in [-0.5, 0.5).
juce::AudioBuffer<float> noise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    return buffer;
}

// Compares raw bytes, so +0 and -0 differ while NaNs with equal bit patterns match.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
}

bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}
}

// A gain worked out once per sample for every channel, and once per run of equal values,
// scales exactly as the per-sample, per-channel mapping does: curves shorter and longer than
// the buffer, flat runs and steps, both gain laws.
TEST (ResidualGains, OncePerSampleScalesAsThePerChannelMapping)
{
    juce::Random random (3);

    for (const int curveLength : { 1, 50, 300, 1000 })
    {
        std::vector<double> curve (static_cast<size_t> (curveLength));

        // Indices with i % 70 below 30 form flat runs of 0.5 (0..29, 70..99, …) and the rest are
        // random, so the curve has both runs and steps. Lengths 1, 50 and 300 are shorter than the
        // 400-sample buffer; 1000 is longer.
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = i % 70 < 30 ? 0.5 : random.nextDouble();

        for (auto* gain : { &residualGainCurve, &amplitudeGainCurve })
        {
            auto once = noise (2, 400);
            // Copied before either call so both paths start from the same samples.
            auto perChannel = once;
            applyEnvelopeGain (once, curve, gain);
            applyEnvelope (perChannel, curve, gain);
            EXPECT_TRUE (sameBits (once, perChannel)) << curveLength;
        }
    }
}

TEST (ResidualGains, RejectedValuesAndEmptyCurvesThrow)
{
    auto buffer = noise (2, 10);
    const auto untouched = buffer;
    EXPECT_THROW (applyEnvelopeGain (buffer, { 0.2, 0.3, 1.01 }, residualGainCurve), std::out_of_range);
    // The test expects applyEnvelopeGain to reject 1.01 before writing any sample, unlike
    // applyEnvelope, which leaves earlier samples scaled.
    EXPECT_TRUE (sameBits (buffer, untouched));
    EXPECT_THROW (applyEnvelopeGain (buffer, {}, residualGainCurve), std::out_of_range);

    juce::AudioBuffer<float> empty (2, 0);
    // An empty curve is accepted only when there are no samples to scale.
    EXPECT_NO_THROW (applyEnvelopeGain (empty, {}, residualGainCurve));
}

// The vectorised soft mask gives the bits of the plain loop: zeros, negative and NaN values,
// one threshold, one per value, fewer than the values, thresholds above 0.5 and NaN.
TEST (ResidualGains, SoftMaskMatchesThePlainLoop)
{
    juce::Random random (8);
    const auto value = [&random]
    {
        switch (random.nextInt (7))
        {
            case 0:  return 0.0f;
            case 1:  return -0.0f;
            case 2:  return -random.nextFloat();
            case 3:  return std::numeric_limits<float>::quiet_NaN();
            default: return random.nextFloat() * 4.0f;
        }
    };

    for (const size_t size : { size_t { 1 }, size_t { 7 }, size_t { 513 } })
    {
        for (const size_t numThresholds : { size_t { 1 }, size_t { 3 }, size })
        {
            // fast starts with a stale 5.0f, so a result that is not fully overwritten or resized
            // would differ from plain.
            std::vector<float> other (size), numerator (size), fast { 5.0f }, plain;
            std::vector<double> thresholds (numThresholds);

            for (size_t i = 0; i < size; ++i)
            {
                other[i] = value();
                numerator[i] = value();
            }

            // About one threshold in eight is NaN; the rest fall in [0, 0.8), so some exceed 0.5.
            for (auto& t : thresholds)
                t = random.nextInt (8) == 0 ? std::numeric_limits<double>::quiet_NaN() : random.nextDouble() * 0.8;

            computeSoftMask (other, numerator, fast, thresholds);
            reference::softMask (other, numerator, plain, thresholds);
            EXPECT_TRUE (sameFloats (fast, plain)) << size << " values, " << numThresholds << " thresholds";
        }
    }

    std::vector<float> output;
    EXPECT_THROW (computeSoftMask ({ 1.0f }, { 1.0f }, output, {}), std::out_of_range);
}
