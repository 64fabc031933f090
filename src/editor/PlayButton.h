#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text button with a play mark at its left.
class PlayButton : public juce::Button
{
public:
    explicit PlayButton (Theme* themeToUse);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Theme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayButton)
};
