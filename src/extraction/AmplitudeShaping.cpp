#include "extraction/AmplitudeShaping.h"

#include "extraction/LevelScale.h"
#include "extraction/RaisedCosineRamp.h"

#include <algorithm>
#include <cmath>

namespace
{
double poleFor (double timeConstant, double sampleRate)
{
    // Not above 1 µs (NaN included) passes the table through in practice.
    if (! (timeConstant > 1.0e-6))
        timeConstant = 1.0e-6;

    return std::exp (-1.0 / (timeConstant * sampleRate));
}

// Samples [keptFrom, keptTo) have poles of their own (the ramp's): the forward pass keeps them
// for the backward one.
template <typename TimeConstant>
std::vector<double> smoothWith (const std::vector<double>& values, TimeConstant&& timeConstant, double sampleRate,
                                std::size_t keptFrom = 0, std::size_t keptTo = 0)
{
    auto out = values;

    if (out.empty())
        return out;

    const std::size_t n = out.size();

    // The pole depends on the time constant alone; a repeated one (before the onset and after
    // the ramp) repeats it.
    double lastTimeConstant = 0.0, lastPole = poleFor (0.0, sampleRate);
    const auto pole = [&] (std::size_t i)
    {
        const auto t = timeConstant (i);

        if (! (t == lastTimeConstant))
        {
            lastTimeConstant = t;
            lastPole = poleFor (t, sampleRate);
        }

        return lastPole;
    };

    keptTo = std::min (keptTo, n);
    keptFrom = std::min (keptFrom, keptTo);
    std::vector<double> kept (keptTo - keptFrom);

    double state = out[0];

    for (std::size_t i = 0; i < n; ++i)
    {
        const double a = pole (i);

        if (i >= keptFrom && i < keptTo)
            kept[i - keptFrom] = a;

        state = (state - out[i]) * a + out[i];
        out[i] = state;
    }

    state = out[n - 1];

    for (std::size_t i = n - 1; i-- > 0;)
    {
        const double a = (i >= keptFrom && i < keptTo) ? kept[i - keptFrom] : pole (i);
        state = (state - out[i]) * a + out[i];
        out[i] = state;
    }

    return out;
}
}

std::vector<double> smoothAmplitudeEnvelope (const std::vector<double>& values, TimeConstantFunction timeConstant,
                                             double sampleRate)
{
    return smoothWith (values, timeConstant, sampleRate);
}

std::vector<double> smoothAmplitudeEnvelope (const std::vector<double>& values, const amplitudeTimeConstant& timeConstant,
                                             double sampleRate)
{
    // Before the onset and after the ramp the time constant repeats; in between it changes
    // with every sample.
    const auto rampFrom = std::max (0.0, static_cast<double> (timeConstant.onset));
    const auto rampTo = std::max (rampFrom, std::ceil (static_cast<double> (timeConstant.onset) + timeConstant.rampLength) + 1.0);
    const auto limit = static_cast<double> (values.size());
    return smoothWith (values, timeConstant, sampleRate, static_cast<std::size_t> (std::min (rampFrom, limit)),
                       static_cast<std::size_t> (std::min (rampTo, limit)));
}

double amplitudeTimeConstant::operator() (std::size_t index) const
{
    const auto position = static_cast<double> (index);
    return 0.01 * raisedCosineRamp (position, onset, rampLength);
}

double amplitudeGainCurve (double value)
{
    const float level = positionToDecibels (static_cast<float> (value));
    return level > -100.0f ? static_cast<double> (std::pow (10.0f, level * 0.05f)) : 0.0;
}
