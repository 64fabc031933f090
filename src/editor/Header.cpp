/*
 * Shows the logo artwork recoloured from the theme, scaled to fit its bounds against the left edge
 * and vertically centred.
 */
#include "editor/Header.h"

#include "editor/EmbeddedArtwork.h"

Header::Header (Theme* themeToUse)
    : logo (EmbeddedArtwork::createLogo())
{
    // Without artwork the header stays empty, since resized and paint check for null.
    if (logo == nullptr)
        return;

    // The artwork marks its recolourable parts in pure green (secondary) and pure blue (main).
    logo->replaceColour (juce::Colour (0xff00ff00), themeToUse->fontDim1Color);
    logo->replaceColour (juce::Colour (0xff0000ff), themeToUse->fontMainColor.withAlpha (static_cast<juce::uint8> (0xe6)));
    addAndMakeVisible (*logo);
}

void Header::resized()
{
    // The fit keeps the artwork's proportions and is redone on every resize.
    if (logo != nullptr)
        logo->setTransformToFit (getLocalBounds().toFloat(),
                                 juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid));
}

void Header::paint (juce::Graphics& g)
{
    if (logo != nullptr)
        logo->draw (g, 1.0f);
}
