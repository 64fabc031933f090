/*
 * A button drawn as a triangular play mark followed by one line of text, laid out from the theme's
 * grid unit and margin, read through the pointer at every paint. The mark's path is rebuilt on
 * each paint, and its colour and the text's follow the enabled, hover and pressed states.
 */
#include "editor/PlayButton.h"

PlayButton::PlayButton (Theme* themeToUse)
    : juce::Button ({}),
      theme (themeToUse)
{
}

void PlayButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto u = theme->gridUnit;
    const auto m = theme->margin;

    const auto left = juce::jmin (width, m);
    // Example: gridUnit 20 and margin 8 give an 18-pixel mark starting at x 8, its tip 15.3 pixels
    // right of its left edge at the vertical centre, and text from x 34.
    const auto size = static_cast<int> (static_cast<float> (u) * 0.9f);
    const auto cy = height / 2;
    const auto top = cy - size / 2;

    const auto l = static_cast<float> (left);
    const auto s = static_cast<float> (size);
    juce::Path mark;
    mark.startNewSubPath (l, static_cast<float> (top + size));
    mark.lineTo (l, static_cast<float> (top));
    mark.lineTo (l + s - 0.15f * s, static_cast<float> (cy));
    mark.closeSubPath();

    const juce::Rectangle<int> textArea (left + size + m, 0, width - left - juce::jmin (width - left, u), height);

    if (! isEnabled())
    {
        g.setColour (theme->fontDim2Color);
        g.fillPath (mark);
        g.drawFittedText (getButtonText(), textArea, juce::Justification::left, 1, 0.0f);
        return;
    }

    // At rest the text takes the third dim colour and pressed the second; hovered, it is outlined
    // and bright. In every enabled state the mark is drawn after the text, in the main colour.
    if (! shouldDrawButtonAsHighlighted)
    {
        g.setColour (theme->fontDim3Color);
    }
    else if (shouldDrawButtonAsDown)
    {
        g.setColour (theme->fontDim2Color);
    }
    else
    {
        g.setColour (theme->fontDim3Color);
        g.drawRect (0, 0, width, height, 1);
        g.setColour (theme->fontMainColor);
    }

    g.drawFittedText (getButtonText(), textArea, juce::Justification::left, 1, 0.0f);

    g.setColour (theme->fontMainColor);
    g.fillPath (mark);
}
