/*
 * A toggle drawn as a box and one line of text, sized from the theme's grid unit, which is read
 * through the pointer at every paint. tickColour points at the theme's first dim colour until a
 * caller points it elsewhere, and any non-zero roundBox draws the box as a circle.
 */
#include "editor/PlainToggleButton.h"

PlainToggleButton::PlainToggleButton (Theme* themeToUse)
    : tickColour (&themeToUse->fontDim1Color),
      theme (themeToUse)
{
}

void PlainToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto u = static_cast<float> (theme->gridUnit);

    // With gridUnit 20 a square box is 18 pixels and a round one 14, centred vertically.
    const auto size = static_cast<int> (u * (roundBox != 0 ? 0.7f : 0.9f));
    const juce::Rectangle<int> box (0, height / 2 - size / 2, size, size);
    // The text starts 0.7 grid units past the box's size: 14 + 18 = 32 pixels for the square box
    // at gridUnit 20; its width is the button's minus two grid units, floored at 0.
    const juce::Rectangle<int> textArea (static_cast<int> (0.7f * u + static_cast<float> (size)), 0,
                                         width - juce::jmin (width, 2 * theme->gridUnit), height);

    if (! isEnabled())
    {
        g.setColour (theme->fontDim2Color);
        g.drawRect (box, 1);
    }
    else if (getToggleState())
    {
        g.setColour (*tickColour);

        if (roundBox != 0)
            g.fillEllipse (box.toFloat());
        else
            g.fillRect (box);

        // After the fill, the text takes the hover or resting colour.
        g.setColour (shouldDrawButtonAsHighlighted ? theme->fontMainColor : theme->fontDim1Color);
    }
    else
    {
        g.setColour (shouldDrawButtonAsHighlighted ? theme->fontMainColor : theme->fontDim1Color);

        if (roundBox != 0)
            g.drawEllipse (box.toFloat(), 1.0f);
        else
            g.drawRect (box, 1);
    }

    g.drawFittedText (getButtonText(), textArea, juce::Justification::left, 1, 0.0f);
}
