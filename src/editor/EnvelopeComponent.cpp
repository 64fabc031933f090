/*
 * Draws an Envelope's breakpoint list over a plot and edits it through one child handle per
 * segment. Samples map to x through the visible range and the width, and values map to y through
 * valueToDisplay and plotArea; xToSample, yToPosition and displayToValue map back.
 * rebuildBreakpoints keeps the handles in step with the segment count and wires their callbacks.
 * Adds, moves and deletes write the segments directly and then call onChange. paint draws through
 * the handles' current centres, so a dragged handle moves the line at once.
 */
#include "editor/EnvelopeComponent.h"

#include <cmath>
#include <limits>

namespace
{
// Nearest integer with halves away from zero, within the given bound.
int roundHalfAwayWithin (double value, int bound)
{
    // Rounds before clamping, so the cast to int never sees a value beyond the bound: 2.5 gives 3,
    // -2.5 gives -3, and 1e12 gives the bound.
    const auto bounded = juce::jlimit (static_cast<double> (-bound), static_cast<double> (bound), std::round (value));
    return static_cast<int> (bounded);
}

// c below lo gives lo, otherwise the smaller of c and hi.
int clampInto (int c, int lo, int hi) noexcept
{
    // When lo is above hi, a c at or above lo still comes out as hi.
    return c < lo ? lo : juce::jmin (hi, c);
}
}

// The colour is held as a pointer into the theme rather than as a copy.
EnvelopeComponent::EnvelopeComponent (Theme& themeToUse)
    : theme (&themeToUse),
      breakpointSize (themeToUse.gridUnit + 1),
      colour (&themeToUse.fontMainColor)
{
    setPaintingIsUnclipped (true);
    setRepaintsOnMouseActivity (true);
    // The component itself never takes clicks; only its handles do.
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
}

EnvelopeComponent::~EnvelopeComponent()
{
    breakpoints.clear();
}

void EnvelopeComponent::enablementChanged()
{
    // A disabled editor lets clicks through to whatever lies below it.
    setInterceptsMouseClicks (false, isEnabled());
}

void EnvelopeComponent::resized()
{
    const int half = breakpointSize / 2;
    // Insets the plot by half a handle at the top and bottom: height 100 with size 9 gives y 4 and
    // height 93, so rows 4 to 96.
    plotArea = { 0, half, getWidth(), getHeight() + 1 - 2 * half };
    placeBreakpoints();
}

void EnvelopeComponent::setEnvelope (Envelope* envelopeToEdit, ValueMapping newDisplayToValue,
                                     ValueMapping newValueToDisplay, TextFunction newValueToText)
{
    // Only the pointer is kept, and edits write into its segments directly.
    envelope = envelopeToEdit;

    // Empty functions would throw when called; the defaults stay instead.
    if (newDisplayToValue)
        displayToValue = std::move (newDisplayToValue);

    if (newValueToDisplay)
        valueToDisplay = std::move (newValueToDisplay);

    if (newValueToText)
        valueToText = std::move (newValueToText);

    rebuildBreakpoints (envelope);
    repaint();
}

void EnvelopeComponent::setVisibleRange (double start, double end)
{
    visibleStart = start;
    visibleEnd = end;
    placeBreakpoints();
}

void EnvelopeComponent::setGridLines (const std::vector<GridLine>& lines)
{
    if (&lines != &gridLines)
        gridLines = lines;
}

void EnvelopeComponent::enableSnapToGrid()
{
    snapEnabled = true;
}

void EnvelopeComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
}

void EnvelopeComponent::setBreakpointSize (int size)
{
    breakpointSize = size;
}

void EnvelopeComponent::setBreakpointColour (const juce::Colour* newColour)
{
    colour = newColour;
}

void EnvelopeComponent::setCircularBreakpoints()
{
    // Existing handles change at once, and the flag makes handles added by later rebuilds circular
    // too.
    circular = 1;

    for (auto* handle : breakpoints)
        handle->setCircular (1);
}

bool EnvelopeComponent::canShowPoints() const noexcept
{
    // The window width is truncated to int first, so a window narrower than one sample, such as 0
    // to 0.5, shows no points.
    return static_cast<int> (visibleEnd - visibleStart) != 0 && plotArea.getHeight() >= 2;
}

int EnvelopeComponent::sampleToX (int sample) const
{
    const auto d = static_cast<int> (sample - visibleStart);
    const auto n = static_cast<int> (visibleEnd - visibleStart);

    // An empty window shows no sample: every one lies far off the component.
    if (n == 0)
        return -farOutsideX;

    // Example: with window 0 to 1000 and width 200, sample 250 gives 200 * 250 / 1000 = 50.
    return roundHalfAwayWithin (static_cast<double> (getWidth()) * d / n, farOutsideX);
}

int EnvelopeComponent::xToSample (int x) const
{
    const int width = getWidth();

    if (width <= 0)
        return static_cast<int> (visibleStart);

    // The inverse of sampleToX: with the same window and width, x 50 gives round(1000 / 200 * 50)
    // = 250.
    const double offset = std::round ((visibleEnd - visibleStart) / width * x);
    return static_cast<int> (offset + visibleStart);
}

int EnvelopeComponent::valueToY (double value) const
{
    const double position = valueToDisplay (value);
    // Position 1 lands on the plot's top row and 0 on its bottom row: with y 4 and height 93, 0.5
    // gives round(0.5 * 92) + 4 = 50.
    return juce::roundToInt ((1.0 - position) * (plotArea.getHeight() - 1)) + plotArea.getY();
}

double EnvelopeComponent::yToPosition (int y) const
{
    // A plot under two pixels has no scale; its single row counts as the bottom.
    if (plotArea.getHeight() < 2)
        return 0.0;

    // Undoes valueToY's scale: row 50 of that plot gives 1 - 46 / 92 = 0.5.
    return 1.0 - static_cast<double> (y - plotArea.getY()) / (plotArea.getHeight() - 1);
}

juce::Point<int> EnvelopeComponent::pointToPixel (int sample, double value) const
{
    return { sampleToX (sample), valueToY (value) };
}

int EnvelopeComponent::clampX (int x) const noexcept
{
    // Limits x to the plot's columns, from its left edge to its last pixel.
    return clampInto (x, plotArea.getX(), plotArea.getX() + plotArea.getWidth() - 1);
}

int EnvelopeComponent::clampY (int y) const noexcept
{
    return clampInto (y, plotArea.getY(), plotArea.getY() + plotArea.getHeight() - 1);
}

void EnvelopeComponent::centreHandle (BreakpointComponent& handle, int sample, double value) const
{
    // Hidden handles can be neither seen nor hit.
    if (! canShowPoints())
    {
        handle.setVisible (false);
        return;
    }

    handle.setCentrePosition (sampleToX (sample), valueToY (value));
    handle.setVisible (true);
}

void EnvelopeComponent::placeBreakpoints()
{
    if (envelope == nullptr)
        return;

    // The smaller count keeps indexing in range if handles and segments differ in number before
    // the next rebuild.
    const int count = juce::jmin (breakpoints.size(), static_cast<int> (envelope->segments.size()));

    for (int i = 0; i < count; ++i)
    {
        const auto& segment = envelope->segments[static_cast<size_t> (i)];
        auto& handle = *breakpoints.getUnchecked (i);
        centreHandle (handle, segment.x, segment.y);
        handle.setTooltip (valueToText (segment.x, segment.y));
    }
}

void EnvelopeComponent::rebuildBreakpoints (Envelope* envelopeToShow)
{
    const int count = envelopeToShow != nullptr ? static_cast<int> (envelopeToShow->segments.size()) : 0;

    // Surplus handles go from the end and are detached as children before they leave the array.
    while (breakpoints.size() > count)
    {
        removeChildComponent (breakpoints.getLast());
        breakpoints.removeLast();
    }

    while (breakpoints.size() < count)
    {
        // New handles take the current colour pointer, size and shape.
        auto* handle = breakpoints.add (new BreakpointComponent (colour, breakpointSize, circular));
        addAndMakeVisible (handle);
    }

    for (int j = 0; j < count; ++j)
    {
        const auto& segment = envelopeToShow->segments[static_cast<size_t> (j)];
        auto* handle = breakpoints.getUnchecked (j);

        handle->setTooltip (valueToText (segment.x, segment.y));
        centreHandle (*handle, segment.x, segment.y);

        // Re-wired on every rebuild, so the captured index always matches the breakpoint.
        handle->onMoved = [this, j, handle] { breakpointMoved (j, *handle); };
        handle->onDelete = [this, j] { deletePoint (j); };
        handle->onMouseActivity = [this] { onSelect(); };
    }
}

void EnvelopeComponent::addPoint (juce::Point<int> position)
{
    // A point that could not be shown is not added.
    if (envelope == nullptr || ! canShowPoints())
        return;

    const int y = clampY (position.y);
    const int x = clampX (position.x);

    // The clamped pixel is turned into a sample and a value before insertion; the rebuild follows
    // because the count and later indices change.
    const int sample = xToSample (x);
    const double value = displayToValue (yToPosition (y));

    envelope->insertSegment ({ sample, value, 0.0 });

    rebuildBreakpoints (envelope);
    onChange();
    repaint();
}

void EnvelopeComponent::breakpointMoved (int index, BreakpointComponent& handle)
{
    if (envelope == nullptr || ! juce::isPositiveAndBelow (index, static_cast<int> (envelope->segments.size()))
        || ! juce::isPositiveAndBelow (index, breakpoints.size()))
        return;

    // Keep the handle on the plot ...
    const int cy = clampY (handle.getY() + handle.getHeight() / 2);
    int cx = clampX (handle.getX() + handle.getWidth() / 2);
    handle.setCentrePosition (cx, cy);

    // ... and between its neighbours.
    const auto centreXOf = [this] (int i) { return breakpoints[i]->getX() + breakpoints[i]->getWidth() / 2; };
    // The last handle's right limit is plotArea.getWidth(), and every other handle is held between
    // its neighbours' centres.
    const int lastHandle = breakpoints.size() - 1;
    const int lo = index > 0 ? centreXOf (index - 1) : plotArea.getX();
    const int hi = index < lastHandle ? centreXOf (index + 1) : plotArea.getWidth();
    cx = clampInto (cx, lo, hi);
    handle.setCentrePosition (cx, cy);

    double value = displayToValue (yToPosition (cy));

    // Only positions inside the table can be written: a window wider than the result (a
    // one-sample result shown over 0..1) would otherwise map the right half past its end.
    const int sample = juce::jlimit (0, juce::jmax (0, envelope->getLength() - 1), xToSample (cx));

    if (snapEnabled)
        value = snapToGrid (value);

    auto& segments = envelope->segments;
    auto& segment = segments[static_cast<size_t> (index)];
    segment = { sample, value, 0.0 };

    // The list stays sorted.
    const int lastSegment = static_cast<int> (segments.size()) - 1;
    const int lowestX = index > 0 ? segments[static_cast<size_t> (index - 1)].x : 0;
    const int highestX = index < lastSegment ? segments[static_cast<size_t> (index + 1)].x
                                             : std::numeric_limits<int>::max();
    // Neighbouring segments bound x, and the last segment's only upper limit is the largest int.
    segment.x = clampInto (segment.x, lowestX, highestX);

    envelope->renderAround (index);

    // The handle jumps to the snapped value.
    handle.setTooltip (valueToText (sample, value));
    centreHandle (handle, sample, value);

    onChange();
    repaint();
}

double EnvelopeComponent::snapToGrid (double value) const
{
    if (! snapEnabled || gridLines.empty())
        return value;

    // Example: with lines at 0.0 (tolerance 0.1) and 0.5 (tolerance 0.2), value 0.42 is too far
    // from the first and 0.08 from the second, so it snaps to 0.5.
    double best = std::numeric_limits<double>::max();
    double result = value;

    // The nearest line whose tolerance exceeds the distance; the earlier one on a tie.
    for (const auto& line : gridLines)
    {
        const double distance = std::abs (value - line.value);

        if (line.tolerance > distance && best > distance)
        {
            best = distance;
            result = line.value;
        }
    }

    return result;
}

void EnvelopeComponent::deletePoint (int index)
{
    if (envelope == nullptr)
        return;

    auto& segments = envelope->segments;

    // The only breakpoint stays.
    if (segments.size() > 1 && juce::isPositiveAndBelow (index, static_cast<int> (segments.size())))
    {
        segments.erase (segments.begin() + index);
        envelope->render();
    }

    // The rebuild and onChange run even when nothing was erased, as for the last remaining point
    // or an index out of range.
    rebuildBreakpoints (envelope);
    onChange();
    repaint();
}

void EnvelopeComponent::paint (juce::Graphics& g)
{
    // A disabled editor, a missing or empty envelope, or a plot that cannot show points draws
    // nothing.
    if (! isEnabled() || envelope == nullptr || envelope->segments.empty() || ! canShowPoints())
        return;

    const int width = getWidth();

    if (selected)
    {
        // Grid labels and ticks are drawn only while selected, each label right-aligned in a box
        // seven units wide that ends one unit from the right edge.
        const int u = theme->gridUnit;
        g.setColour (theme->fontDim1Color.withAlpha (static_cast<juce::uint8> (0x99)));

        for (const auto& line : gridLines)
        {
            const int y = valueToY (line.value);
            g.drawText (line.label, width - 8 * u, y - u, 7 * u, 2 * u, juce::Justification::right, true);
            g.drawHorizontalLine (y, static_cast<float> (width - 4), static_cast<float> (width));
        }
    }

    g.setColour (selected ? theme->fontDim1Color : theme->envelopeLineColor);

    // Flat from sample 0 to the first breakpoint and from the last one to the table's end;
    // in between through the handles where they stand. Points on pixel centres.
    const auto& first = envelope->segments.front();
    const auto& last = envelope->segments.back();
    const auto pixelCentre = [] (int x, int y) { return juce::Point<float> (x + 0.5f, y + 0.5f); };

    juce::Path line;
    line.startNewSubPath (pixelCentre (sampleToX (0), valueToY (first.y)));

    for (auto* handle : breakpoints)
        line.lineTo (pixelCentre (handle->getX() + handle->getWidth() / 2, handle->getY() + handle->getHeight() / 2));

    line.lineTo (pixelCentre (sampleToX (envelope->getLength() - 1), valueToY (last.y)));

    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
