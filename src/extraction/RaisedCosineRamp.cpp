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

    // At or beyond either end the proportion is exactly 0 or 1, and so is the ramp.
    if (x <= start)
        return 0.0;

    if (x >= end)
        return 1.0;

    // The proportion as juce::NormalisableRange (start, end) converts it, without building one.
    const auto proportion = juce::jlimit (0.0, 1.0, (x - start) / (end - start));

    return (1.0 - std::cos (juce::MathConstants<double>::pi * proportion)) / 2.0;
}
