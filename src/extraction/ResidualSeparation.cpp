/*
 * Combines buffers for the residual path: a mono signal blended into every channel of another
 * under a per-sample mix value, a channel-wise subtraction, a per-sample gain from a curve, a
 * log-shaped gain and a thresholded soft mask. The two combiners accept an output that is also one
 * of their inputs, and build the result separately when writing in place could lose samples not
 * yet read.
 */
#include "extraction/ResidualSeparation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

void blendWithEnvelope (const juce::AudioBuffer<float>& tonal, const juce::AudioBuffer<float>& filtered,
                        juce::AudioBuffer<float>& output, const Envelope& mixEnvelope)
{
    const int numSamples = tonal.getNumSamples();
    // The output takes filtered's channel count; only channel 0 of tonal is read.
    const int numChannels = filtered.getNumChannels();
    const int filteredLength = filtered.getNumSamples();

    if (numSamples > 0 && tonal.getNumChannels() < 1)
        throw std::out_of_range ("The sine buffer has no channel");

    // Writing into one of the inputs would overwrite what is still to be read.
    const bool aliased = (&output == &tonal || &output == &filtered);
    juce::AudioBuffer<float> separate;
    auto& target = aliased ? separate : output;

    if (target.getNumChannels() != numChannels || target.getNumSamples() != numSamples)
        target.setSize (numChannels, numSamples);

    // With no samples the loop never runs, so the null pointer is never read.
    const float* sine = numSamples > 0 ? tonal.getReadPointer (0) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // E.g. m = 0.25, sine 0.8 and filtered 0.4 give 0.75·0.8 + 0.25·0.4 = 0.7.
        const double m = mixEnvelope.values.at (static_cast<std::size_t> (i));
        const double sineShare = (1.0 - m) * static_cast<double> (sine[i]);

        for (int c = 0; c < numChannels; ++c)
        {
            const double value = i < filteredLength ? sineShare + m * static_cast<double> (filtered.getSample (c, i))
                                                    : sineShare;
            target.setSample (c, i, static_cast<float> (value));
        }
    }

    if (aliased)
        output = std::move (separate);
}

void subtractBuffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                      juce::AudioBuffer<float>& output, int length)
{
    if (length < 0 || length > a.getNumSamples() || length > b.getNumSamples())
        throw std::out_of_range ("The subtraction reaches beyond its inputs");

    const int numChannels = std::min (a.getNumChannels(), b.getNumChannels());

    const bool aliased = (&output == &a || &output == &b);
    juce::AudioBuffer<float> separate;
    // An aliased output of the right shape is written in place, since each out[i] reads only x[i]
    // and y[i]; a reshape would discard that input's samples, so it goes to the local buffer.
    auto& target = (aliased && (output.getNumChannels() != numChannels || output.getNumSamples() != length))
                       ? separate
                       : output;

    if (target.getNumChannels() != numChannels || target.getNumSamples() != length)
        target.setSize (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = a.getReadPointer (c);
        const float* y = b.getReadPointer (c);
        float* out = target.getWritePointer (c);

        for (int i = 0; i < length; ++i)
            out[i] = x[i] - y[i];
    }

    if (&target != &output)
        output = std::move (separate);
}

void applyEnvelope (juce::AudioBuffer<float>& buffer, const std::vector<double>& curve, GainMapping mapping)
{
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = std::min (static_cast<std::size_t> (i), curve.size() - 1);
            samples[i] = static_cast<float> (mapping (curve.at (index))) * samples[i];
        }
    }
}

double residualGainCurve (double x)
{
    // The test is negated so that NaN fails it too.
    if (! (x >= 0.0 && x <= 1.0))
        throwValueOutOfRange();

    // x = 0 gives 1, x = 1 gives 1 - log10(10) = 0, and x = 0.5 gives 1 - log10(5.5) ≈ 0.26.
    return std::min (1.0 - std::log10 (9.0 * x + 1.0), 1.0);
}

void throwValueOutOfRange()
{
    throw std::out_of_range ("Input value must be between 0.0 and 1.0");
}

std::vector<double> padToLength (const std::vector<double>& values, int minLength, double fill)
{
    auto padded = values;

    if (minLength > 0 && padded.size() < static_cast<std::size_t> (minLength))
        padded.resize (static_cast<std::size_t> (minLength), fill);

    return padded;
}

void computeSoftMask (const std::vector<float>& other, const std::vector<float>& numerator,
                      std::vector<float>& output, const std::vector<double>& thresholds)
{
    output.resize (other.size());

    for (std::size_t i = 0; i < other.size(); ++i)
    {
        const float u = numerator.at (i);
        const float sum = u + other[i];

        // A sum that is not positive, NaN included, gives 0 instead of a division.
        if (! (sum > 0.0f))
        {
            output[i] = 0.0f;
            continue;
        }

        const float ratio = u / sum;
        const auto j = std::min (i, thresholds.size() - 1);
        // The cap keeps the divisor 1 - threshold at 0.5 or more. E.g. numerator 3, other 1: ratio
        // 0.75, threshold 0.5, mask (0.75 - 0.5) / 0.5 = 0.5; ratios at or below the threshold
        // clamp to 0.
        const float threshold = std::min (static_cast<float> (thresholds.at (j)), 0.5f);
        output[i] = std::clamp ((ratio - threshold) / (1.0f - threshold), 0.0f, 1.0f);
    }
}
