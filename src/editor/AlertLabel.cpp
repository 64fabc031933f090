/*
 * Keeps one text and repaints whenever the text or the enablement changes; painting draws the text
 * in a single fitted left-aligned line, or nothing while disabled.
 */
#include "editor/AlertLabel.h"

AlertLabel::AlertLabel (Theme themeToCopy)
    : theme (std::move (themeToCopy)),
      colour (theme.fontErrorColor),
      font (theme.getThemeTypeface())
{
}

void AlertLabel::setText (const juce::String& newText)
{
    if (text == newText)
        return;

    text = newText;
    repaint();
}

void AlertLabel::enablementChanged()
{
    repaint();
}

void AlertLabel::paint (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (text, getLocalBounds(), juce::Justification::left, 1, 0.0f);
}
