#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The text beside a widget's icon: dim when disabled, white while highlighted, else the
// rest colour; set one grid unit right of the icon (or of the margin without an icon).
void drawIconLabel (juce::Graphics& g, const juce::Component& widget, const juce::Drawable* icon,
                    const Theme& theme, const juce::String& text, const juce::Font& font,
                    juce::Colour restColour, bool highlighted);
