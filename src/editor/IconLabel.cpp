/*
 * Paints a widget's label in the colour for its state, left-justified from one grid unit past the
 * icon's right edge.
 */
#include "editor/IconLabel.h"

void drawIconLabel (juce::Graphics& g, const juce::Component& widget, const juce::Drawable* icon,
                    const Theme& theme, const juce::String& text, const juce::Font& font,
                    juce::Colour restColour, bool highlighted)
{
    if (! widget.isEnabled())
        g.setColour (theme.fontDim3Color);
    else if (highlighted)
        g.setColour (juce::Colours::white);
    else
        g.setColour (restColour);

    g.setFont (font);

    // Without an icon, the text starts one grid unit after the margin, or after the width if the
    // widget is narrower.
    const auto iconRight = icon != nullptr ? icon->getRight() : juce::jmin (widget.getWidth(), theme.margin);
    const juce::Rectangle<float> textArea (static_cast<float> (iconRight + theme.gridUnit), 0.0f,
                                           static_cast<float> (widget.getWidth()), static_cast<float> (widget.getHeight()));
    g.drawText (text, textArea, juce::Justification::left, true);
}
