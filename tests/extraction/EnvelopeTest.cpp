/*
 * Checks Envelope, which keeps sorted breakpoints (position x, value y, slope) together with a
 * table of rendered values and a minimum and maximum. set clamps and sorts the breakpoints and
 * renders the whole table. scale resizes the table and moves the breakpoints with it, and has a
 * capped form. insertSegment, renderAround and renderSegmentFrom rewrite only part of the table,
 * so each of them is compared against a full render of a copy. Bounds checks surface as
 * std::out_of_range.
 */
#include "extraction/Envelope.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
// Turns a brace list into a vector, so the case tables below can be written inline.
std::vector<double> table (std::initializer_list<double> values) { return values; }

void expectTable (const Envelope& envelope, const std::vector<double>& expected)
{
    ASSERT_EQ (envelope.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (envelope.values[i], expected[i], 1e-12) << "index " << i;
}
}

TEST (Envelope, NewEnvelopeIsEmptyWithUnitRange)
{
    Envelope envelope;
    EXPECT_TRUE (envelope.segments.empty());
    EXPECT_TRUE (envelope.values.empty());
    EXPECT_EQ (envelope.minValue, 0.0);
    EXPECT_EQ (envelope.maxValue, 1.0);
}

TEST (Envelope, SetBringsTheEnvelopeIntoNormalForm)
{
    struct Case
    {
        const char* name;
        int length;
        double minValue, maxValue;
        std::vector<EnvelopeSegment> segments;
        std::vector<double> expected;
    };

    // A length of 0 still gives a table of one entry, and an empty list gets one breakpoint at the
    // minimum, since segments must not be empty afterwards. Between breakpoints 3 and 7 the value
    // rises (1 - 0.5) / 4 = 0.125 per sample. Equal positions keep their list order and the later
    // one wins at index 5, while the ramp before it rises towards the earlier 0.2 at 0.04 per
    // sample.
    const Case cases[] = {
        { "empty list, length 0", 0, 0.0, 1.0, {}, table ({ 0.0 }) },
        { "empty list, raised to the minimum", 5, 0.2, 1.0, {}, table ({ 0.2, 0.2, 0.2, 0.2, 0.2 }) },
        { "two breakpoints", 10, 0.0, 1.0, { { 3, 0.5, 0.0 }, { 7, 1.0, 0.0 } },
          table ({ 0.5, 0.5, 0.5, 0.5, 0.625, 0.75, 0.875, 1.0, 1.0, 1.0 }) },
        { "unsorted list", 5, 0.0, 1.0, { { 4, 1.0, 0.0 }, { 0, 0.0, 0.0 } }, table ({ 0.0, 0.25, 0.5, 0.75, 1.0 }) },
        { "equal positions keep list order", 7, 0.0, 1.0, { { 0, 0.0, 0.0 }, { 5, 0.2, 0.0 }, { 5, 0.8, 0.0 } },
          table ({ 0.0, 0.04, 0.08, 0.12, 0.16, 0.8, 0.8 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Envelope envelope;
        envelope.set (c.length, c.minValue, c.maxValue, c.segments);
        expectTable (envelope, c.expected);
        ASSERT_FALSE (envelope.segments.empty());
    }
}

TEST (Envelope, SetClampsBreakpointsIntoTableAndRange)
{
    Envelope envelope;
    // Positions are limited to 0..length - 1 and values to the range, and slopes are limited to
    // 0..1 as well; sorting happens after clamping, so the breakpoint at -3 comes first.
    envelope.set (100, 0.0, 1.0, { { 500, 1.1, 2.0 }, { -3, -0.5, -1.0 } });

    ASSERT_EQ (envelope.segments.size(), 2u);
    EXPECT_EQ (envelope.segments[0].x, 0);
    EXPECT_EQ (envelope.segments[0].y, 0.0);
    EXPECT_EQ (envelope.segments[0].slope, 0.0);
    EXPECT_EQ (envelope.segments[1].x, 99);
    EXPECT_EQ (envelope.segments[1].y, 1.0);
    EXPECT_EQ (envelope.segments[1].slope, 1.0);
}

TEST (Envelope, InvertedRangeLetsTheMinimumWin)
{
    Envelope envelope;
    // The minimum 0.8 lies above the maximum 0.2, and a value of 0.5 ends up at 0.8.
    envelope.set (3, 0.8, 0.2, { { 1, 0.5, 0.0 } });
    EXPECT_EQ (envelope.segments[0].y, 0.8);
}

TEST (Envelope, ScaleMovesBreakpointsAndLength)
{
    Envelope envelope;
    envelope.set (44100, 0.0, 1.0, { { 30, 0.3, 0.0 }, { 1014, 0.6, 0.0 } });

    // Positions and length are multiplied and truncated: 1014 * 0.5 = 507 and 44100 * 0.5 = 22050.
    envelope.scale (0.5);
    EXPECT_EQ (envelope.getLength(), 22050);
    ASSERT_EQ (envelope.segments.size(), 2u);
    EXPECT_EQ (envelope.segments[0].x, 15);
    EXPECT_EQ (envelope.segments[1].x, 507);
    EXPECT_DOUBLE_EQ (envelope.values[15], 0.3);
    EXPECT_DOUBLE_EQ (envelope.values[507], 0.6);

    const auto before = envelope.values;
    // A factor of 0 leaves the table unchanged.
    envelope.scale (0.0);
    EXPECT_EQ (envelope.values, before);

    envelope.scale (48000.0 / 44100.0);
    EXPECT_EQ (envelope.getLength(), static_cast<int> (22050 * (48000.0 / 44100.0)));
}

TEST (Envelope, ScalingATableOfOneBelowOneEntryThrows)
{
    Envelope envelope;
    envelope.set (1, 0.0, 1.0, {});
    // The plain form cannot scale a table of one entry below one entry, and throws.
    EXPECT_THROW (envelope.scale (0.5), std::out_of_range);
}

TEST (Envelope, CappedScalingKeepsOneEntryAtLeastAndTheCapAtMost)
{
    struct Case
    {
        const char* what;
        int length;
        double factor;
        int expectedLength;
        std::vector<int> expectedPositions;
    };

    // Breakpoints at 0, 30 and 1014 of the table's length; a cap of 3000.
    const Case cases[] = {
        { "within the cap: as the plain form", 2000, 1.5, 3000, { 0, 45, 1521 } },
        { "shrunk within the cap", 2000, 0.5, 1000, { 0, 15, 507 } },
        { "stretched past the cap: the cap, last breakpoint at its end", 2000, 2.0, 3000, { 0, 60, 2028 } },
        { "far past the cap", 2000, 100.0, 3000, { 0, 2999, 2999 } },
        { "below one entry: one", 2000, 0.0001, 1, { 0, 0, 0 } },
        { "a factor of 0: one entry", 2000, 0.0, 1, { 0, 0, 0 } },
        { "an infinite factor: the cap", 2000, std::numeric_limits<double>::infinity(), 3000, { 0, 2999, 2999 } },
        { "a NaN factor: the cap, breakpoints at the start", 2000, std::numeric_limits<double>::quiet_NaN(), 3000, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Envelope envelope;
        envelope.set (c.length, 0.0, 1.0, { { 0, 0.2, 0.0 }, { 30, 0.4, 0.0 }, { 1014, 0.8, 0.0 } });

        envelope.scale (c.factor, 3000);
        EXPECT_EQ (envelope.getLength(), c.expectedLength);
        std::vector<int> positions;
        for (const auto& segment : envelope.segments)
            positions.push_back (segment.x);
        EXPECT_EQ (positions, c.expectedPositions);

        // Rendered whole: the last breakpoint's value holds to the end.
        EXPECT_DOUBLE_EQ (envelope.values.back(), envelope.segments.back().y);
    }

    // A table of one entry, which the plain form cannot shrink, stays one entry long.
    Envelope single;
    single.set (1, 0.0, 1.0, { { 0, 0.7, 0.0 } });
    EXPECT_NO_THROW (single.scale (0.5, 3000));
    EXPECT_EQ (single.getLength(), 1);
    EXPECT_DOUBLE_EQ (single.values[0], 0.7);
}

TEST (Envelope, InsertSegmentGoesAfterEqualPositionsAndRendersItsStretch)
{
    Envelope envelope;
    envelope.set (9, 0.0, 1.0, { { 0, 0.0, 0.0 }, { 4, 0.4, 0.0 }, { 8, 0.0, 0.0 } });

    // A second breakpoint at position 4 goes after the one already there, so its value 1.0 wins at
    // index 4.
    envelope.insertSegment ({ 4, 1.0, 0.5 });
    ASSERT_EQ (envelope.segments.size(), 4u);
    EXPECT_EQ (envelope.segments[1].y, 0.4);
    EXPECT_EQ (envelope.segments[2].y, 1.0);
    EXPECT_DOUBLE_EQ (envelope.values[4], 1.0);
    EXPECT_DOUBLE_EQ (envelope.values[6], 0.5);

    // Both the position and the value are clamped, to 8 and 1.0, as set does.
    envelope.insertSegment ({ 20, 2.0, 0.0 });
    EXPECT_EQ (envelope.segments.back().x, 8);
    EXPECT_EQ (envelope.segments.back().y, 1.0);

    Envelope full = envelope;
    // The partial renders done by insertSegment must leave the same table as rendering everything
    // again.
    full.render();
    EXPECT_EQ (envelope.values, full.values);
}

TEST (Envelope, RenderAroundAMovedBreakpointMatchesAFullRender)
{
    Envelope envelope;
    envelope.set (50, 0.0, 1.0, { { 0, 0.1, 0.0 }, { 10, 0.9, 0.0 }, { 30, 0.2, 0.0 }, { 45, 0.7, 0.0 } });

    for (int index : { 0, 1, 2, 3 })
    {
        auto& point = envelope.segments[static_cast<size_t> (index)];
        // Each step changes one breakpoint's value and moves the inner two by 3 positions, so
        // renderAround must redraw the stretches on both sides of the breakpoint it is given.
        point.y = 0.05 * (index + 3);
        if (index == 1 || index == 2)
            point.x += 3;
        envelope.renderAround (index);

        Envelope full = envelope;
        full.render();
        EXPECT_EQ (envelope.values, full.values) << "breakpoint " << index;
    }
}

TEST (Envelope, OutOfRangeAccessesThrow)
{
    Envelope envelope;
    envelope.set (10, 0.0, 1.0, { { 2, 0.2, 0.0 }, { 6, 0.6, 0.0 } });
    const auto count = static_cast<int> (envelope.segments.size());

    EXPECT_THROW (envelope.renderSegmentFrom (count), std::out_of_range);
    EXPECT_THROW (envelope.renderSegmentFrom (-1), std::out_of_range);
    // fillLinear writes from the start index onwards and fails only on reaching index 10, after
    // writing index 8, so a failing call can leave the table partly changed.
    EXPECT_THROW (envelope.fillLinear (8, 0.0, 10, 1.0), std::out_of_range);
    EXPECT_DOUBLE_EQ (envelope.values[8], 0.0); // written before the failing index
    EXPECT_THROW (envelope.fillLinear (-1, 0.0, 2, 1.0), std::out_of_range);

    envelope.set (10, 0.0, 1.0, { { 2, 0.2, 0.0 }, { 6, 0.6, 0.0 } });
    envelope.values.assign (10, 0.0);
    // Rendering only the last breakpoint fills from its position 6 to the end, and leaves index 5
    // at the zero put there by assign.
    envelope.renderSegmentFrom (count - 1);
    for (int i = 6; i < 10; ++i)
        EXPECT_DOUBLE_EQ (envelope.values[static_cast<size_t> (i)], 0.6);
    EXPECT_DOUBLE_EQ (envelope.values[5], 0.0);
}

TEST (Envelope, CopiesAreIndependent)
{
    Envelope a;
    a.set (4, 0.0, 1.0, { { 1, 0.5, 0.0 } });
    // b's edit and re-render must not reach a's table, so a copy owns its own segments and values.
    Envelope b = a;
    b.segments[0].y = 1.0;
    b.render();
    EXPECT_DOUBLE_EQ (a.values[3], 0.5);
    EXPECT_DOUBLE_EQ (b.values[3], 1.0);
}
