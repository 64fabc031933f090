#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A one-line error text, drawn only while the label is enabled.
class AlertLabel : public juce::Component
{
public:
    explicit AlertLabel (Theme themeToCopy);

    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    // A new text, like a change of enablement, repaints the label: a message that was
    // replaced or switched off must not stay on screen.
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }

private:
    Theme theme;
    juce::Colour colour;
    juce::Font font;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertLabel)
};
