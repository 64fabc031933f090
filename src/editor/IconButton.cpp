/*
 * A button that puts the save icon in a one-grid-unit square after the left margin and draws its
 * text beside it through drawIconLabel. Highlighted or hovered, the text turns white.
 */
#include "editor/IconButton.h"

#include "editor/EmbeddedArtwork.h"
#include "editor/IconLabel.h"

IconButton::IconButton (Theme* themeToUse, const juce::String& text)
    : juce::Button (text),
      theme (themeToUse),
      restColour (themeToUse->fontDim1Color),
      font (themeToUse->getThemeTypeface()),
      icon (EmbeddedArtwork::createSaveIcon())
{
    if (icon != nullptr)
        addAndMakeVisible (*icon);
}

void IconButton::enablementChanged()
{
    if (icon != nullptr)
    {
        // The icon is switched between white and the dim colour by exact colour replacement, so
        // the two branches must stay mirror images.
        if (isEnabled())
            icon->replaceColour (theme->fontDim3Color, juce::Colours::white);
        else
            icon->replaceColour (juce::Colours::white, theme->fontDim3Color);
    }

    repaint();
}

void IconButton::resized()
{
    const auto u = theme->gridUnit;
    const auto left = juce::jmin (getWidth(), theme->margin);
    const auto cx = left + juce::jmin (getWidth() - left, u) / 2;
    const auto cy = getHeight() / 2;

    if (icon != nullptr)
    {
        icon->setBounds (cx - u / 2, cy - u / 2, u, u);
        icon->setCentrePosition (cx, cy);
    }
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Hovering over the icon or any other child also counts as highlighted.
    drawIconLabel (g, *this, icon.get(), *theme, getButtonText(), font, restColour,
                   shouldDrawButtonAsHighlighted || isMouseOver (true));
}
