#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Smoothing of the amplitude envelope's table and the gain its values stand for.

// Time constant in seconds for a sample index.
using TimeConstantFunction = std::function<double (std::size_t index)>;

// A forward and a backward one-pole pass over the table, with a time constant per sample
// (floored at 1 µs). An empty table gives an empty curve.
std::vector<double> smoothAmplitudeEnvelope (const std::vector<double>& values, TimeConstantFunction timeConstant,
                                             double sampleRate);

// The time constant of the amplitude smoothing: 0 up to the onset, rising along a raised
// cosine to 10 ms over the 200 ms after it.
struct amplitudeTimeConstant
{
    amplitudeTimeConstant (int onsetSample, double sampleRate)
        : onset (onsetSample), rampLength (sampleRate * 200 / 1000)
    {
    }

    double operator() (std::size_t index) const;

    int onset = 0;
    double rampLength = 0.0;
};

// Linear gain of an amplitude envelope value on the level scale (0 at -100 dB or below).
double amplitudeGainCurve (double value);
