#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A button with the save icon at its left and its text after it. The icon is white while
// the button is enabled and dims with it.
class IconButton : public juce::Button
{
public:
    IconButton (Theme* themeToUse, const juce::String& text);

    void enablementChanged() override;
    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Theme* theme;
    juce::Colour restColour;
    juce::Font font;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
