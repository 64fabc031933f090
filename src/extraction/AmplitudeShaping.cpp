/*
 * Smooths the amplitude envelope's table with a forward and a backward one-pole pass whose time
 * constant can change per sample. It also supplies the time constant that rises after the onset,
 * and it turns envelope values into linear gain through the level scale. smoothAmplitudeEnvelope
 * calls the time-constant function once per index in each pass.
 */
#include "extraction/AmplitudeShaping.h"

#include "extraction/LevelScale.h"
#include "extraction/RaisedCosineRamp.h"

#include <cmath>

namespace
{
double poleFor (double timeConstant, double sampleRate)
{
    // Not above 1 µs (NaN included) passes the table through in practice.
    if (! (timeConstant > 1.0e-6))
        timeConstant = 1.0e-6;

    // The pole is a = e^(-1/(τ·rate)). At 44.1 kHz with τ = 10 ms, a ≈ e^(-1/441) ≈ 0.9977, which
    // is heavy smoothing. At the 1 µs floor, a ≈ e^(-22.7), which is about 0, so the value passes
    // through.
    return std::exp (-1.0 / (timeConstant * sampleRate));
}
}

std::vector<double> smoothAmplitudeEnvelope (const std::vector<double>& values, TimeConstantFunction timeConstant,
                                             double sampleRate)
{
    auto out = values;

    if (out.empty())
        return out;

    const std::size_t n = out.size();
    // The state is seeded with the first value, so the pass starts on the table instead of ramping
    // up from zero.
    double state = out[0];

    for (std::size_t i = 0; i < n; ++i)
    {
        const double a = poleFor (timeConstant (i), sampleRate);
        // This is state = a·state + (1 − a)·x. With a = 0 it copies x, and as a nears 1 it holds
        // the previous state.
        state = (state - out[i]) * a + out[i];
        out[i] = state;
    }

    // The backward pass starts from the forward result's last entry. The loop visits n-2 down to
    // 0, so that entry keeps its forward value.
    state = out[n - 1];

    for (std::size_t i = n - 1; i-- > 0;)
    {
        const double a = poleFor (timeConstant (i), sampleRate);
        state = (state - out[i]) * a + out[i];
        out[i] = state;
    }

    return out;
}

double amplitudeTimeConstant::operator() (std::size_t index) const
{
    const auto position = static_cast<double> (index);
    // The ramp's value is scaled by 0.01 to give seconds. Up to the onset the result is 0, which
    // poleFor floors to 1 µs.
    return 0.01 * raisedCosineRamp (position, onset, rampLength);
}

double amplitudeGainCurve (double value)
{
    const float level = positionToDecibels (static_cast<float> (value));
    // level·0.05 is dB/20, so -6 dB gives 10^(-0.3) ≈ 0.501. A level of -100 dB or below gives
    // exactly 0 instead of a tiny gain.
    return level > -100.0f ? static_cast<double> (std::pow (10.0f, level * 0.05f)) : 0.0;
}
