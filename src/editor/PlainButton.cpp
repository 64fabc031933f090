/*
 * A text button drawn from a copy of the theme taken at construction, so later changes to the
 * caller's theme do not reach it. paintButton picks a colour from the button's state and draws the
 * text on one line inside an area inset by the theme's margin.
 */
#include "editor/PlainButton.h"

PlainButton::PlainButton (const juce::String& text, const Theme& themeToCopy, int fontStyleFlags,
                          int justificationFlags, bool shouldOutlineOnHover, const juce::MouseCursor& cursor)
    : juce::TextButton (text),
      theme (themeToCopy),
      fontStyle (fontStyleFlags),
      justification (justificationFlags),
      outlineOnHover (shouldOutlineOnHover)
{
    setMouseCursor (cursor);
}

void PlainButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The text starts margin pixels in and is width minus margin wide, floored at 0: width 5 with
    // margin 8 gives an empty area.
    const juce::Rectangle<int> textArea (theme.margin, 0, width - juce::jmin (width, theme.margin), height);

    // Disabled text is always left-justified in the current font, whatever justification and style
    // were given.
    if (! isEnabled())
    {
        g.setColour (theme.fontDim2Color);
        g.drawFittedText (getButtonText(), textArea, juce::Justification::left, 1, 0.0f);
        return;
    }

    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        if (outlineOnHover)
        {
            g.setColour (theme.fontDim3Color);
            g.drawRect (0, 0, width, height, 1);
        }

        g.setColour (theme.fontMainColor);
    }
    else
    {
        // Pressed and at rest look the same.
        g.setColour (theme.fontDim1Color);
    }

    g.setFont (g.getCurrentFont().withStyle (fontStyle));
    g.drawFittedText (getButtonText(), textArea, juce::Justification (justification), 1, 0.0f);
}
