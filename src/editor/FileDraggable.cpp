/*
 * Draws the drag-out handle: a drag icon recoloured from the theme in a square at the left, and
 * its label painted by drawIconLabel. Every mouse drag is forwarded to onDrag. Enabling or
 * disabling swaps the icon between two dim theme colours.
 */
#include "editor/FileDraggable.h"

#include "editor/EmbeddedArtwork.h"
#include "editor/IconLabel.h"

FileDraggable::FileDraggable (Theme* themeToUse)
    : theme (themeToUse),
      restColour (themeToUse->fontDim1Color),
      font (themeToUse->getThemeTypeface()),
      icon (EmbeddedArtwork::createDragIcon())
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setRepaintsOnMouseActivity (true);

    // The artwork may fail to load; then only the label is drawn, starting after the margin.
    if (icon != nullptr)
    {
        icon->replaceColour (juce::Colours::white, theme->fontDim3Color);
        addAndMakeVisible (*icon);
    }
}

void FileDraggable::mouseDrag (const juce::MouseEvent& event)
{
    if (onDrag)
        onDrag (event);
}

void FileDraggable::enablementChanged()
{
    if (icon != nullptr)
    {
        // replaceColour swaps one exact colour, so each branch must start from the colour the
        // other branch left behind.
        if (isEnabled())
            icon->replaceColour (theme->fontDim3Color, theme->fontDim2Color);
        else
            icon->replaceColour (theme->fontDim2Color, theme->fontDim3Color);
    }

    repaint();
}

void FileDraggable::resized()
{
    const auto u = theme->gridUnit;
    // The icon's square is one grid unit plus a gap, centred on the first grid unit after the left
    // margin; on a narrow widget both terms are cut to the width.
    const auto size = u + theme->gap;
    const auto left = juce::jmin (getWidth(), theme->margin);
    const auto cx = left + juce::jmin (getWidth() - left, u) / 2;
    const auto cy = getHeight() / 2;

    if (icon == nullptr)
        return;

    icon->setBounds (cx - size / 2, cy - size / 2, size, size);
    icon->setCentrePosition (cx, cy);

    // Drawn at its own size, centred in the square.
    if (size > 0)
    {
        const juce::RectanglePlacement placement (juce::RectanglePlacement::doNotResize
                                                  | juce::RectanglePlacement::fillDestination);
        const auto square = juce::Rectangle<float> (static_cast<float> (size), static_cast<float> (size));
        icon->setTransform (placement.getTransformToFit (icon->getDrawableBounds(), square));
    }
}

void FileDraggable::paint (juce::Graphics& g)
{
    drawIconLabel (g, *this, icon.get(), *theme, text, font, restColour, isMouseOver (true));
}
