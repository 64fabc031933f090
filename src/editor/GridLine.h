#pragma once

#include <juce_core/juce_core.h>

// A labelled horizontal reference line of an envelope editor. A dragged value closer to
// the line than its tolerance snaps onto it.
struct GridLine
{
    double value = 0.0;     // in the envelope's own units
    double tolerance = 0.0; // same units; the distance must be strictly below it
    juce::String label;
};
