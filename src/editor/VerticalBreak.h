#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A 1-pixel separator line across the middle of its bounds.
class VerticalBreak : public juce::Component
{
public:
    explicit VerticalBreak (const Theme& themeToCopy);

    void paint (juce::Graphics&) override;

private:
    Theme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalBreak)
};
