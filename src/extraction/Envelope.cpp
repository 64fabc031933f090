/*
 * Keeps an envelope's breakpoints and its rendered per-sample table in step. Each whole change
 * (set, scale, resize) runs in the same order: clamp the breakpoints into the table and the value
 * range, sort them by x, then render. insertSegment instead clamps one point, inserts it in order
 * and redraws only the segments beside it. Rendering holds the first breakpoint's value back to
 * index 0, draws straight lines between breakpoints and holds the last value to the end.
 */
#include "extraction/Envelope.h"

#include <algorithm>
#include <stdexcept>

void Envelope::set (int length, double newMinValue, double newMaxValue, const std::vector<EnvelopeSegment>& list)
{
    // The table keeps at least one entry, so a length of 0 or less becomes 1 and clamping always
    // has a last index.
    values.resize (static_cast<size_t> (std::max (length, 1)), 0.0);
    minValue = newMinValue;
    maxValue = newMaxValue;

    segments = list;
    // An empty list gets one default breakpoint at x 0, y 0, which clamping then moves into the
    // value range.
    if (segments.empty())
        segments.push_back ({});

    // Clamping runs before sorting because it can move x. Rendering needs sorted x so that each
    // line runs forward.
    clampSegments();
    sortSegments();
    render();
}

void Envelope::scale (double factor)
{
    // A factor of 0 leaves the envelope unchanged.
    if (factor == 0.0)
        return;

    for (auto& segment : segments)
        segment.x = static_cast<int> (static_cast<double> (segment.x) * factor);

    // The table's length is scaled and truncated: 1000 at 1.5 becomes 1500. A negative result
    // gives an empty table.
    const auto newLength = static_cast<long long> (static_cast<double> (getLength()) * factor);
    values.resize (static_cast<size_t> (std::max (newLength, 0LL)), 0.0);

    clampSegments();
    sortSegments();
    render();
}

void Envelope::scale (double factor, int maximumLength)
{
    const auto longest = std::max (maximumLength, 1);
    const auto scaledLength = static_cast<double> (getLength()) * factor;

    if (scaledLength >= 1.0 && scaledLength <= longest)
    {
        scale (factor);
        return;
    }

    // A NaN length (a NaN factor) takes the longest table, as an infinite one does.
    const auto length = scaledLength < 1.0 ? 1 : longest;
    const auto lastIndex = static_cast<double> (length - 1);

    for (auto& segment : segments)
    {
        const auto x = static_cast<double> (segment.x) * factor;
        // Each x is scaled and held in 0..lastIndex. A NaN x fails the x >= 0.0 test and becomes
        // 0.
        segment.x = static_cast<int> (x >= 0.0 ? std::min (x, lastIndex) : 0.0);
    }

    // assign, unlike resize, zeroes the whole table before rendering.
    values.assign (static_cast<size_t> (length), 0.0);
    clampSegments();
    sortSegments();
    render();
}

void Envelope::clampSegment (EnvelopeSegment& segment) const
{
    const int lastIndex = getLength() - 1;

    if (segment.x < 0)
        segment.x = 0;
    else
        segment.x = std::min (segment.x, lastIndex);

    // An inverted range lets minValue win.
    if (segment.y < minValue)
        segment.y = minValue;
    else
        segment.y = std::min (segment.y, maxValue);

    if (segment.slope < 0.0)
        segment.slope = 0.0;
    else
        segment.slope = std::min (segment.slope, 1.0);
}

void Envelope::clampSegments()
{
    if (segments.empty())
        segments.push_back ({});

    for (auto& segment : segments)
        clampSegment (segment);
}

void Envelope::sortSegments()
{
    // The sort is stable, so breakpoints at the same x keep their order. The later one is drawn
    // last and its value stands at that index.
    std::stable_sort (segments.begin(), segments.end(),
                      [] (const EnvelopeSegment& a, const EnvelopeSegment& b) { return a.x < b.x; });
}

void Envelope::fillLinear (int fromIndex, double fromValue, int toIndex, double toValue)
{
    // The step is 0 when toIndex is not after fromIndex. Equal indices write fromValue once, and a
    // smaller toIndex writes nothing.
    const double step = toIndex > fromIndex ? (toValue - fromValue) / static_cast<double> (toIndex - fromIndex) : 0.0;

    int count = 0;
    for (int i = fromIndex; i <= toIndex; ++i, ++count)
    {
        if (i < 0)
            throw std::out_of_range ("invalid vector subscript");

        // Each value is computed from fromValue instead of being summed, so rounding does not
        // build up. Going from 0 to 1 over indices 2..6 writes 0, 0.25, 0.5, 0.75 and 1.
        values.at (static_cast<size_t> (i)) = fromValue + count * step;
    }
}

void Envelope::renderSegmentFrom (int index)
{
    if (index < 0)
        throw std::out_of_range ("invalid vector subscript");

    const auto i = static_cast<size_t> (index);
    const auto& segment = segments.at (i);

    if (i + 1 < segments.size())
    {
        const auto& next = segments[i + 1];
        // The line includes the next breakpoint's index, and the next segment rewrites that entry
        // with the same value.
        fillLinear (segment.x, segment.y, next.x, next.y);
    }
    else
    {
        fillLinear (segment.x, segment.y, getLength() - 1, segment.y);
    }
}

void Envelope::resize (int length)
{
    values.resize (static_cast<size_t> (length), 0.0);
    clampSegments();
    sortSegments();
    render();
}

void Envelope::render()
{
    if (segments.empty())
    {
        std::fill (values.begin(), values.end(), 0.0);
        return;
    }

    // Holds the first breakpoint's value from index 0 up to its x.
    fillLinear (0, segments.front().y, segments.front().x, segments.front().y);

    for (int i = 0; i < static_cast<int> (segments.size()); ++i)
        renderSegmentFrom (i);
}

void Envelope::insertSegment (EnvelopeSegment point)
{
    clampSegment (point);

    // upper_bound places the new point after any breakpoint with the same x, where a stable sort
    // would also put it.
    const auto place = std::upper_bound (segments.begin(), segments.end(), point,
                                         [] (const EnvelopeSegment& a, const EnvelopeSegment& b) { return a.x < b.x; });
    const auto index = static_cast<int> (place - segments.begin());
    segments.insert (place, point);
    renderAround (index);
}

void Envelope::renderAround (int index)
{
    // Redraws the line from the previous breakpoint into the new one, or the flat lead-in when the
    // new point is first. It then redraws from the new point on, so the rest of the table is left
    // as it was.
    if (index > 0)
        renderSegmentFrom (index - 1);
    else if (index == 0 && ! segments.empty())
        fillLinear (0, segments.front().y, segments.front().x, segments.front().y);

    renderSegmentFrom (index);
}
