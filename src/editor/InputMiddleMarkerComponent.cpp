/*
 * A draggable box that moves itself within its parent under a bounds constrainer and reports each
 * drag step through onDrag; the parent then reads the box's new centre and shifts the selection.
 * It paints an outlined box with two brighter ticks, in a dim colour when disabled.
 */
#include "editor/InputMiddleMarkerComponent.h"

namespace
{
// An on-screen amount far larger than the box, so the constrainer keeps it wholly inside its
// parent.
constexpr int keepWhollyInside = 0xffffff;
}

InputMiddleMarkerComponent::InputMiddleMarkerComponent (const Theme& themeToCopy)
    : theme (themeToCopy)
{
    constrainer.setMinimumOnscreenAmounts (keepWhollyInside, keepWhollyInside, keepWhollyInside, keepWhollyInside);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

InputMiddleMarkerComponent::~InputMiddleMarkerComponent() = default;

void InputMiddleMarkerComponent::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void InputMiddleMarkerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The constrainer is applied before onDrag, so the callback sees the constrained position.
    dragger.dragComponent (this, e, &constrainer);

    if (onDrag)
        onDrag();
}

void InputMiddleMarkerComponent::paint (juce::Graphics& g)
{
    // The box's half-width is 0.7 of a grid unit, rounded. Example: a unit of 20 gives 14, so the
    // box is 28 wide and 14 high.
    const int c = juce::roundToInt (static_cast<float> (theme.gridUnit) * 0.7f);
    const int centre = getWidth() / 2;
    const int height = getHeight();
    const bool enabled = isEnabled();

    g.setColour (enabled ? theme.fontMainColor.withAlpha (static_cast<juce::uint8> (0x4c)) : theme.fontDim3Color);
    g.drawRect (centre - c, height - c, 2 * c, c, 1);

    // Brighter ticks on the box's left and right sides.
    g.setColour (enabled ? theme.fontMainColor : theme.fontDim3Color);
    g.drawRect (centre - c, height - c / 2 - 1, 1, 2, 1);
    g.drawRect (centre + c - 1, height - c / 2 - 1, 1, 2, 1);
}

void InputMiddleMarkerComponent::resized()
{
    // Never off the view vertically; sideways the centre pixel stays inside.
    const int side = getWidth() / 2 + 1;
    // Example: a box 40 wide must keep 21 pixels inside, so it can hang at most 19 pixels past a
    // side edge and its centre column stays inside.
    constrainer.setMinimumOnscreenAmounts (keepWhollyInside, side, keepWhollyInside, side);
}
