/*
 * A marker drawn as a one-pixel line down its centre and dragged with the mouse: mouse-down starts
 * the dragger, and each drag step moves the component through the constrainer and then calls
 * onDrag.
 */
#include "editor/InputStartMarkerComponent.h"

namespace
{
constexpr int keepWhollyInside = 0xffffff;
}

InputStartMarkerComponent::InputStartMarkerComponent (const Theme& themeToCopy)
    : theme (themeToCopy)
{
    constrainer.setMinimumOnscreenAmounts (keepWhollyInside, keepWhollyInside, keepWhollyInside, keepWhollyInside);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

InputStartMarkerComponent::~InputStartMarkerComponent() = default;

void InputStartMarkerComponent::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void InputStartMarkerComponent::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, &constrainer);

    if (onDrag)
        onDrag();
}

void InputStartMarkerComponent::paint (juce::Graphics& g)
{
    g.setColour (isEnabled() ? theme.fontMainColor : theme.fontDim3Color);
    g.fillRect (getWidth() / 2, 0, 1, getHeight());
}

void InputStartMarkerComponent::resized()
{
    // Never off the view vertically; sideways the centre pixel stays inside.
    const int side = getWidth() / 2 + 1;
    // Width 9 gives side 5: dragged off either edge, at least five columns stay inside, and these
    // always include column 4, where paint draws the line.
    constrainer.setMinimumOnscreenAmounts (keepWhollyInside, side, keepWhollyInside, side);
}
