#include "editor/XYSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Truncates towards zero, saturating at the int limits instead of overflowing. NaN, which a
// drag computes from a window of width 0, counts as the lowest value, so the centre clamp
// then puts the window at the range start.
int truncateToInt (double value)
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();

    if (std::isnan (value) || value <= static_cast<double> (lowest))
        return lowest;

    if (value >= static_cast<double> (highest))
        return highest;

    return static_cast<int> (value);
}

// Nearest integer with halves away from zero (std::round), saturating.
int roundToIntHalfAway (double value)
{
    return truncateToInt (std::round (value));
}
}

XYSlider::XYSlider()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

XYSlider::~XYSlider() = default;

void XYSlider::mouseDown (const juce::MouseEvent& e)
{
    dragStartX = e.x;
    dragStartY = e.y;
    dragStartWidth = visibleWidth;
    dragStartCentre = visibleCentre;
    dragAnchorSample = xToSample (e.x);
}

void XYSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Each step starts again from the mouse-down state, so rounding never accumulates.
    const double startWidth = dragStartWidth;
    const double anchor = dragAnchorSample;
    const double startCentre = dragStartCentre;

    // Wide windows zoom faster per pixel.
    double rate = 0.5 * std::log10 (startWidth);

    if (! (rate >= 0.001)) // also catches the NaN and -inf of a window of width 0
        rate = 0.001;
    else if (rate > 10.0)
        rate = 10.0;

    double width = startWidth * std::pow (2.0, rate * (dragStartY - e.y) * 0.01);

    if (width < 1.0)
        width = 1.0;
    else
        width = std::min (width, range.end);

    const double scale = startWidth / width;
    setVisibleWidth (truncateToInt (width));

    // Keep the anchor sample under the mouse-down point while the scale changes, and pan by
    // the horizontal displacement at the new scale (the unrounded width above).
    const double centre = (startWidth / getWidth()) * (dragStartX - e.x) / scale
                          + anchor - (anchor - startCentre) / scale;
    setVisibleCentre (roundToIntHalfAway (centre));

    if (onChange != nullptr)
        onChange();
}

void XYSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick != nullptr)
        onDoubleClick (e);
}

void XYSlider::paint (juce::Graphics&)
{
}

void XYSlider::resized()
{
}

void XYSlider::setRange (double start, double end)
{
    range = juce::NormalisableRange<double> (start, end);
    setVisibleWidth (visibleWidth);
}

void XYSlider::setVisibleWidth (int width)
{
    const int start = truncateToInt (range.start);
    const int end = truncateToInt (range.end);
    int even = (width / 2) * 2;

    if (even < start)
        even = start;
    else if (even > end)
        even = end;

    visibleWidth = even;
    setVisibleCentre (visibleCentre);
}

void XYSlider::setVisibleCentre (int centre)
{
    // 64-bit so that a range near the int limits cannot overflow the bounds.
    const auto half = static_cast<juce::int64> (std::floor (visibleWidth * 0.5));
    const auto lowest = static_cast<juce::int64> (truncateToInt (range.start)) + half;
    const auto highest = static_cast<juce::int64> (truncateToInt (range.end)) - half;

    juce::int64 clamped = centre;

    if (clamped < lowest)
        clamped = lowest;
    else
        clamped = std::min (clamped, highest);

    visibleCentre = static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(),
                                                                 std::numeric_limits<int>::max(),
                                                                 clamped));
}

double XYSlider::getVisibleStart() const
{
    return range.snapToLegalValue (static_cast<double> (getFirstSample()));
}

double XYSlider::getVisibleEnd() const
{
    return range.snapToLegalValue (static_cast<double> (roundToIntHalfAway (visibleCentre + visibleWidth * 0.5)));
}

int XYSlider::getFirstSample() const
{
    return roundToIntHalfAway (visibleCentre - visibleWidth * 0.5);
}

int XYSlider::xToSample (int x) const
{
    const int firstSample = getFirstSample();
    const int width = getWidth();

    if (width <= 0)
        return firstSample;

    return roundToIntHalfAway (firstSample + std::round (x * (static_cast<double> (visibleWidth) / width)));
}

int XYSlider::sampleToX (int sample) const
{
    // An empty window shows no sample: every one lies far off the view, so an owner that
    // shows things only inside its bounds hides them.
    if (visibleWidth == 0)
        return -farOutsideX;

    const double x = std::round (getWidth() * (static_cast<double> (sample) - getFirstSample()) / visibleWidth);
    return static_cast<int> (juce::jlimit (static_cast<double> (-farOutsideX), static_cast<double> (farOutsideX), x));
}
