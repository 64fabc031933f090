/*
 * Draws a horizontal line at half height across the full width, in the copied theme's separator
 * colour.
 */
#include "editor/VerticalBreak.h"

VerticalBreak::VerticalBreak (const Theme& themeToCopy)
    : theme (themeToCopy)
{
}

void VerticalBreak::paint (juce::Graphics& g)
{
    g.setColour (theme.separatorColor);

    if (getWidth() > 0)
        g.drawHorizontalLine (getHeight() / 2, 0.0f, static_cast<float> (getWidth()));
}
