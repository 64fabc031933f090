#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text-only button drawn from its own copy of the theme: dim at rest, bright while
// hovered, optionally outlined while hovered.
class PlainButton : public juce::TextButton
{
public:
    PlainButton (const juce::String& text, const Theme& themeToCopy, int fontStyleFlags,
                 int justificationFlags, bool shouldOutlineOnHover, const juce::MouseCursor& cursor);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    Theme theme;
    int fontStyle;
    int justification;
    bool outlineOnHover;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainButton)
};
