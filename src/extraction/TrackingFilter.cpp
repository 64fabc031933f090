#include "extraction/TrackingFilter.h"

#include "extraction/LibraryExactTrigonometry.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <cmath>
#include <stdexcept>

namespace
{
#if JUCE_USE_SIMD
using Lanes = juce::dsp::SIMDRegister<float>;
#else
// Without SIMD registers, four plain floats with the same element-wise operations.
struct Lanes
{
    static constexpr size_t SIMDNumElements = 4;
    float v[4];

    static Lanes expand (float s) noexcept { return { { s, s, s, s } }; }
    static Lanes fromRawArray (const float* a) noexcept { return { { a[0], a[1], a[2], a[3] } }; }
    void copyToRawArray (float* a) const noexcept { std::copy (v, v + 4, a); }
    Lanes operator+ (Lanes o) const noexcept { return { { v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3] } }; }
    Lanes operator- (Lanes o) const noexcept { return { { v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2], v[3] - o.v[3] } }; }
    Lanes operator* (Lanes o) const noexcept { return { { v[0] * o.v[0], v[1] * o.v[1], v[2] * o.v[2], v[3] * o.v[3] } }; }
};
#endif

constexpr int numLanes = static_cast<int> (Lanes::SIMDNumElements);
}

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

    // Past the curve's end every sample holds its last entry; an empty curve throws, as the
    // range-tested read of its first entry would.
    const auto known = std::min (count, curve.size());
    (void) curve.at (0);

    std::vector<double> arguments (known);

    for (size_t j = 0; j < known; ++j)
    {
        const auto cutoff = static_cast<float> (std::min (ceiling, curveScale * curve[j]));
        arguments[j] = juce::MathConstants<double>::pi * cutoff / sampleRate;
    }

    // The same single- and double-precision steps as the JUCE filter's coefficient update.
    std::vector<float> tangents (known);
    tanAsFloat (arguments.data(), tangents.data(), static_cast<int> (known));

    for (size_t j = 0; j < known; ++j)
    {
        auto& c = coefficients[j];
        c.g = tangents[j];
        c.h = static_cast<float> (1.0 / (1.0 + r2 * c.g + c.g * c.g));
        c.gPlusR2 = c.g + r2;
    }

    std::fill (coefficients.begin() + static_cast<std::ptrdiff_t> (known), coefficients.end(), coefficients[known - 1]);
}

// The channels of one group, each in its own lane, read and written in place: the loads and
// stores of the lanes are not on the recurrence's chain of dependencies, which is what a step
// waits for. A lane past its channel's end (or unused) reads 0 and writes to a sink; it
// starts its backward pass from a cleared state at its own last sample.
void TrackingFilter::processLanes (float* const* channels, const int* lengths, int numLanesUsed, int passes) const
{
    const int maxLength = *std::max_element (lengths, lengths + numLanesUsed);
    const bool bandPass = type == Type::bandPass;
    const auto* coeffs = coefficients.data();
    Lanes s1, s2;
    float zero = 0.0f, sink = 0.0f;

    std::array<int, numLanes> laneLength {};
    for (int lane = 0; lane < numLanesUsed; ++lane)
        laneLength[static_cast<size_t> (lane)] = lengths[lane];

    // Per lane: where the next sample is read and written, and how far to move after it.
    std::array<const float*, numLanes> in {};
    std::array<float*, numLanes> out {};
    std::array<std::ptrdiff_t, numLanes> move {};

    const auto point = [&] (int j, std::ptrdiff_t direction)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto l = static_cast<size_t> (lane);
            const bool active = j >= 0 && j < laneLength[l];
            in[l] = active ? channels[lane] + j : &zero;
            out[l] = active ? channels[lane] + j : &sink;
            move[l] = active ? direction : 0;
        }
    };

    const auto step = [&] (int j)
    {
        alignas (alignof (Lanes)) float x[numLanes], y[numLanes];

        for (int lane = 0; lane < numLanes; ++lane)
            x[lane] = *in[static_cast<size_t> (lane)];

        const auto& c = coeffs[j];
        const auto g = Lanes::expand (c.g);
        const auto yHP = Lanes::expand (c.h) * (Lanes::fromRawArray (x) - s1 * Lanes::expand (c.gPlusR2) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        (bandPass ? yBP : yLP).copyToRawArray (y);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            const auto l = static_cast<size_t> (lane);
            *out[l] = y[lane];
            in[l] += move[l];
            out[l] += move[l];
        }
    };

    const auto clearLanesStartingAt = [&] (int j)
    {
        alignas (alignof (Lanes)) float a[numLanes], b[numLanes];
        s1.copyToRawArray (a);
        s2.copyToRawArray (b);

        for (int lane = 0; lane < numLanes; ++lane)
            if (lane < numLanesUsed && laneLength[static_cast<size_t> (lane)] - 1 == j)
                a[lane] = b[lane] = 0.0f;

        s1 = Lanes::fromRawArray (a);
        s2 = Lanes::fromRawArray (b);
    };

    // The places where a lane starts or ends, in order: the forward pass re-points its lanes
    // at each end, the backward pass at each start.
    std::array<int, numLanes> ends = laneLength;
    std::sort (ends.begin(), ends.end());

    for (int pass = 0; pass < passes; ++pass)
    {
        // clipToUnit: below -1 gives -1, anything not below 1 (NaN included) gives 1.
        if (pass > 0)
            for (int lane = 0; lane < numLanesUsed; ++lane)
                for (float* x = channels[lane]; x < channels[lane] + lengths[lane]; ++x)
                    *x = *x < -1.0f ? -1.0f : (*x < 1.0f ? *x : 1.0f);

        s1 = s2 = Lanes::expand (0.0f);
        int j = 0;

        for (const auto end : ends)
        {
            if (end <= j)
                continue;

            point (j, 1);

            for (; j < end; ++j)
                step (j);
        }

        s1 = s2 = Lanes::expand (0.0f);
        j = maxLength - 1;

        for (auto e = ends.rbegin(); e != ends.rend() && *e > 0; ++e)
        {
            const int start = *e - 1;

            if (start < j)
            {
                point (j, -1);

                for (; j > start; --j)
                    step (j);
            }

            clearLanesStartingAt (start);
        }

        point (j, -1);

        for (; j >= 0; --j)
            step (j);
    }
}

void TrackingFilter::processRepeated (float* const* channels, const int* lengths, int numChannels, int passes) const
{
    for (int first = 0; first < numChannels; first += numLanes)
    {
        const int count = std::min (numLanes, numChannels - first);
        const int maxLength = *std::max_element (lengths + first, lengths + first + count);

        if (maxLength > getNumSamples())
            throw std::length_error ("tracking filter prepared for a shorter length");

        if (maxLength > 0)
            processLanes (channels + first, lengths + first, count, passes);
    }
}

void TrackingFilter::processZeroPhase (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) const
{
    const auto numChannels = input.getNumChannels();
    const auto numSamples = input.getNumSamples();

    if (numSamples != getNumSamples() && numChannels > 0)
        throw std::length_error ("tracking filter prepared for a different length");

    if (&output != &input)
    {
        if (output.getNumChannels() != numChannels || output.getNumSamples() != numSamples)
            output.setSize (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, 0, input, c, 0, numSamples);
    }

    const std::vector<int> lengths (static_cast<size_t> (numChannels), numSamples);
    processRepeated (output.getArrayOfWritePointers(), lengths.data(), numChannels, 1);
}
