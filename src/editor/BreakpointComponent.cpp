/*
 * Turns mouse gestures on one breakpoint handle into moves and deletion requests: a press starts a
 * constrained drag, each drag step moves the component and then calls onMoved, and a double-click
 * runs onDelete. The handle paints white while hovered or dragged, and not at all while disabled.
 */
#include "editor/BreakpointComponent.h"

namespace
{
// At least this much of a dragged handle stays inside its editor on every side.
constexpr int minimumOnscreen = 7;
}

BreakpointComponent::BreakpointComponent (const juce::Colour* colourToUse, int size, int isCircular)
    : colour (colourToUse),
      circular (isCircular)
{
    setAlwaysOnTop (true);
    setSize (size, size);
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    setRepaintsOnMouseActivity (true);
}

BreakpointComponent::~BreakpointComponent() = default;

void BreakpointComponent::mouseDown (const juce::MouseEvent& e)
{
    onMouseActivity();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Set again on each press and passed to dragComponent on every drag step, so a handle pushed
    // past an edge stops with 7 pixels still inside.
    constrainer.setMinimumOnscreenAmounts (minimumOnscreen, minimumOnscreen, minimumOnscreen, minimumOnscreen);
    dragger.startDraggingComponent (this, e);
}

void BreakpointComponent::mouseDrag (const juce::MouseEvent& e)
{
    onMouseActivity();
    dragger.dragComponent (this, e, &constrainer);
    onMoved();
}

void BreakpointComponent::mouseUp (const juce::MouseEvent&)
{
    onMouseActivity();
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
}

void BreakpointComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    onMouseActivity();

    // The deletion may delete this handle and its callbacks with it: run a copy.
    const auto deleteCallback = onDelete;
    deleteCallback();
}

void BreakpointComponent::paint (juce::Graphics& g)
{
    if (! isEnabled())
        return;

    g.setColour (isMouseOverOrDragging() ? juce::Colours::white : *colour);
    // A 2-pixel inset on each side: a 10-pixel handle fills 6 by 6 at (2, 2), and a handle under 4
    // pixels gets an empty shape.
    const juce::Rectangle<int> shape (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4));

    if (circular != 0)
        g.fillEllipse (shape.toFloat());
    else
        g.fillRect (shape);
}

void BreakpointComponent::resized()
{
}
