#include "extraction/TrackingFilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

TrackingFilter::TrackingFilter (Type filterType, const std::vector<double>& curve, double curveScale,
                                double sampleRate, int numSamples)
    : type (filterType)
{
    const auto count = static_cast<size_t> (std::max (0, numSamples));
    coefficients.resize (count);

    if (count == 0)
        return;

    const auto ceiling = sampleRate * 0.5 * 0.98;
    const auto resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    const auto r2 = static_cast<float> (1.0 / resonance);
    const auto lastIndex = curve.empty() ? size_t { 0 } : curve.size() - 1;

    for (size_t j = 0; j < count; ++j)
    {
        // Past the curve's end every sample holds its last entry.
        if (j > lastIndex)
        {
            coefficients[j] = coefficients[j - 1];
            continue;
        }

        const auto cutoff = static_cast<float> (std::min (ceiling, curveScale * curve.at (j)));

        // The same single- and double-precision steps as the JUCE filter's coefficient update.
        auto& c = coefficients[j];
        c.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        c.h = static_cast<float> (1.0 / (1.0 + r2 * c.g + c.g * c.g));
        c.gPlusR2 = c.g + r2;
    }
}

template <bool bandPass, int numLanes>
void TrackingFilter::filterChannels (const float* const* inputs, float* const* outputs) const noexcept
{
    // Independent channels run side by side so that their recurrences overlap; each channel's
    // arithmetic is exactly that of a filter of its own.
    const auto n = coefficients.size();
    const auto* coeffs = coefficients.data();

    float s1[numLanes] = {}, s2[numLanes] = {};

    const auto step = [&] (const Coefficients& c, int lane, float x)
    {
        const auto yHP = c.h * (x - s1[lane] * c.gPlusR2 - s2[lane]);
        const auto yBP = yHP * c.g + s1[lane];
        s1[lane] = yHP * c.g + yBP;
        const auto yLP = yBP * c.g + s2[lane];
        s2[lane] = yBP * c.g + yLP;
        return bandPass ? yBP : yLP;
    };

    for (size_t j = 0; j < n; ++j)
        for (int lane = 0; lane < numLanes; ++lane)
            outputs[lane][j] = step (coeffs[j], lane, inputs[lane][j]);

    for (int lane = 0; lane < numLanes; ++lane)
        s1[lane] = s2[lane] = 0.0f;

    for (size_t j = n; j-- > 0;)
        for (int lane = 0; lane < numLanes; ++lane)
            outputs[lane][j] = step (coeffs[j], lane, outputs[lane][j]);
}

void TrackingFilter::processZeroPhase (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) const
{
    const auto numChannels = input.getNumChannels();
    const auto numSamples = input.getNumSamples();

    if (numSamples != getNumSamples() && numChannels > 0)
        throw std::length_error ("tracking filter prepared for a different length");

    if (&output != &input && (output.getNumChannels() != numChannels || output.getNumSamples() != numSamples))
        output.setSize (numChannels, numSamples);

    for (int c = 0; c < numChannels; c += 2)
    {
        const auto lanes = std::min (2, numChannels - c);
        const float* inputs[2] = { input.getReadPointer (c), input.getReadPointer (c + lanes - 1) };
        float* outputs[2] = { output.getWritePointer (c), output.getWritePointer (c + lanes - 1) };

        if (type == Type::bandPass)
            lanes == 2 ? filterChannels<true, 2> (inputs, outputs) : filterChannels<true, 1> (inputs, outputs);
        else
            lanes == 2 ? filterChannels<false, 2> (inputs, outputs) : filterChannels<false, 1> (inputs, outputs);
    }
}
