#pragma once

#include <juce_core/juce_core.h>

// The outcome of one extraction: success with an empty message, or failure with the
// reason shown to the user.
struct ExtractionStatus
{
    bool success = false;
    juce::String message;
};
