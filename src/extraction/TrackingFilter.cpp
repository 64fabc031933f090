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

template <bool bandPass>
void TrackingFilter::filterChannel (const float* input, float* output) const noexcept
{
    const auto n = coefficients.size();
    const auto* coeffs = coefficients.data();

    float s1 = 0.0f, s2 = 0.0f;

    for (size_t j = 0; j < n; ++j)
    {
        const auto& c = coeffs[j];
        const auto yHP = c.h * (input[j] - s1 * c.gPlusR2 - s2);
        const auto yBP = yHP * c.g + s1;
        s1 = yHP * c.g + yBP;
        const auto yLP = yBP * c.g + s2;
        s2 = yBP * c.g + yLP;
        output[j] = bandPass ? yBP : yLP;
    }

    s1 = 0.0f;
    s2 = 0.0f;

    for (size_t j = n; j-- > 0;)
    {
        const auto& c = coeffs[j];
        const auto yHP = c.h * (output[j] - s1 * c.gPlusR2 - s2);
        const auto yBP = yHP * c.g + s1;
        s1 = yHP * c.g + yBP;
        const auto yLP = yBP * c.g + s2;
        s2 = yBP * c.g + yLP;
        output[j] = bandPass ? yBP : yLP;
    }
}

void TrackingFilter::processZeroPhase (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) const
{
    const auto numChannels = input.getNumChannels();
    const auto numSamples = input.getNumSamples();

    if (numSamples != getNumSamples() && numChannels > 0)
        throw std::length_error ("tracking filter prepared for a different length");

    if (&output != &input && (output.getNumChannels() != numChannels || output.getNumSamples() != numSamples))
        output.setSize (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = input.getReadPointer (c);
        auto* out = output.getWritePointer (c);

        if (type == Type::bandPass)
            filterChannel<true> (in, out);
        else
            filterChannel<false> (in, out);
    }
}
