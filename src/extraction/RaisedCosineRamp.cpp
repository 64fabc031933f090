#include "extraction/RaisedCosineRamp.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

double raisedCosineRamp (double x, double start, double length)
{
    const auto end = start + length;

    // Without a length the ramp would divide by zero; it becomes a step just after start.
    if (! (end > start))
        return x > start ? 1.0 : 0.0;

    const juce::NormalisableRange<double> range (start, end);
    const auto proportion = range.convertTo0to1 (std::clamp (x, start, end));

    return (1.0 - std::cos (juce::MathConstants<double>::pi * proportion)) / 2.0;
}
