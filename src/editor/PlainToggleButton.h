#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle with a tick box at its left: filled in its tick colour when on, outlined when
// off, a square outline whatever its shape when disabled.
class PlainToggleButton : public juce::ToggleButton
{
public:
    explicit PlainToggleButton (Theme* themeToUse);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int roundBox = 0;
    juce::Colour* tickColour;

private:
    Theme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainToggleButton)
};
