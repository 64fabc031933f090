#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A value box in decibels: a bar slider dragged by velocity, with an editable text box
// at its left. The look and feel draws the caption and styles the text box.
class NumberBox : public juce::Slider
{
public:
    NumberBox();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
};
