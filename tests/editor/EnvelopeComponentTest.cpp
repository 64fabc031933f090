/*
 * Tests EnvelopeComponent, which shows an Envelope's breakpoints as handle child components over a
 * plot and edits the envelope through them. The tests cover grid snapping, conversion between
 * samples or values and pixels, rebuilding handles, adding, dragging and deleting breakpoints,
 * painting, and mouse routing. Most tests build an EditorFixture, whose constructor fills the
 * envelope, sets bounds, binds the envelope and sets the visible range in that order, and which
 * counts onChange calls. Handles are driven either directly through onMoved and onDelete, or with
 * real mouse events in a test window. The expected numbers follow from the fixture's geometry: 404
 * columns cover samples 0..1000 and 190 rows run from value 1 to value 0.
 */
#include "editor/EnvelopeComponent.h"

#include "PaintTestHelpers.h"
#include "ViewTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using paint_test::argbAt;

namespace
{
// An editor 404 by 200 pixels with handles of 10: the plot area is (0, 5, 404, 191), so
// display position 1 lies on row 5 and position 0 on row 195. The window shows samples
// 0..1000 of an envelope of 1001 entries.
struct EditorFixture
{
    // By default there is one breakpoint at sample 500 with value 0.5 and slope 0, judging by how
    // segments are read as x, y and slope below. The text function makes tooltips such as
    // "500:0.5".
    explicit EditorFixture (std::vector<EnvelopeSegment> segments = { { 500, 0.5, 0.0 } }, int length = 1001)
        : editor (theme)
    {
        envelope.set (length, 0.0, 1.0, segments);
        editor.setBounds (0, 0, 404, 200);
        editor.setEnvelope (&envelope, nullptr, nullptr, [] (int x, double y) { return juce::String (x) + ":" + juce::String (y); });
        editor.setVisibleRange (0.0, 1000.0);
        // Counts every onChange call, so a test can tell whether an edit was reported.
        editor.onChange = [this] { ++changes; };
    }

    BreakpointComponent& handle (int index) { return *editor.getBreakpoint (index); }

    // Moves a handle's centre to a place and runs its drag step, as a drag does.
    void dragHandleTo (int index, juce::Point<int> centre)
    {
        // Moving the handle alone leaves the envelope untouched. onMoved reads the position back
        // and applies clamping and snapping.
        handle (index).setCentrePosition (centre.x, centre.y);
        handle (index).onMoved();
    }

    Theme theme;
    Envelope envelope;
    EnvelopeComponent editor;
    int changes = 0;
};

std::vector<GridLine> mixLikeGrid()
{
    // Each line is a value, a snap tolerance and a label. The 0% line has the narrower tolerance
    // of 0.002.
    return { { 1.0, 0.01, "100%" }, { 0.25, 0.01, "50%" }, { 0.0, 0.002, "0%" } };
}
}

//==============================================================================
TEST (EnvelopeComponentSnap, ValueSnapsOnlyWhenTheToleranceExceedsTheDistance)
{
    struct Case
    {
        double value, expected;
    };

    // Worked cases: 0.995 is 0.005 from the 1.0 line, inside 0.01, so it snaps. 0.0025 is 0.0025
    // from 0, outside 0.002, so it stays. -0.001 and 1.005 are within tolerance of 0 and 1.0.
    const std::vector<Case> cases {
        { 0.995, 1.0 },   { 0.991, 1.0 },   { 1.0, 1.0 },     { 0.255, 0.25 }, { 0.2401, 0.25 },
        { 0.0015, 0.0 },  { 0.0025, 0.0025 }, // outside the 0% line's 0.002
        { 0.99, 0.99 },   { 0.26, 0.26 },   // distances of 0.01 (in double) are not below 0.01
        { 0.5, 0.5 },     { -0.001, 0.0 },  { 1.005, 1.0 },
    };

    Theme theme;
    EnvelopeComponent editor (theme);
    editor.setGridLines (mixLikeGrid());

    // Until enableSnapToGrid is called, every value comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ (editor.snapToGrid (c.value), c.value) << "snapping is off until enabled";

    editor.enableSnapToGrid();

    for (const auto& c : cases)
        EXPECT_EQ (editor.snapToGrid (c.value), c.expected) << c.value;
}

TEST (EnvelopeComponentSnap, NearestLineWinsAndTheEarlierOnATie)
{
    Theme theme;
    EnvelopeComponent editor (theme);
    editor.enableSnapToGrid();
    EXPECT_EQ (editor.snapToGrid (0.37), 0.37) << "no lines";

    editor.setGridLines ({ { 0.4, 0.2, "a" }, { 0.6, 0.2, "b" }, { 0.45, 0.2, "c" } });
    // 0.5 is 0.1 from both 0.4 and 0.6 but 0.05 from 0.45, so the closer line wins even though it
    // is listed last. 0.58 is 0.02 from 0.6.
    EXPECT_EQ (editor.snapToGrid (0.5), 0.45);
    EXPECT_EQ (editor.snapToGrid (0.58), 0.6);

    editor.setGridLines ({ { 0.4, 0.2, "a" }, { 0.6, 0.2, "b" } });
    // With only 0.4 and 0.6, 0.5 is a tie, and the line listed first wins.
    EXPECT_EQ (editor.snapToGrid (0.5), 0.4);

    // Assigning the editor's own list changes nothing.
    editor.setGridLines (editor.getGridLines());
    ASSERT_EQ (editor.getGridLines().size(), 2u);
    EXPECT_EQ (editor.getGridLines()[1].label, "b");
}

//==============================================================================
TEST (EnvelopeComponentMapping, PositionsOneAndZeroLieOnThePlotsTopAndBottomRows)
{
    EditorFixture f;
    auto& editor = f.editor;
    // Rows 5 to 195 give 190 row steps between value 1 and value 0.
    ASSERT_EQ (editor.getPlotArea(), juce::Rectangle<int> (0, 5, 404, 191));

    struct Case
    {
        double value;
        int row;
    };

    // Row 5 is value 1, row 195 is value 0, and 0.1 is 0.9 × 190 = 171 rows below the top, at row
    // 176. Going back from a row must land within half a row (0.5 / 190) of the value.
    for (const auto& c : std::vector<Case> { { 1.0, 5 }, { 0.0, 195 }, { 0.5, 100 }, { 0.25, 147 }, { 0.75, 53 }, { 0.1, 176 } })
    {
        EXPECT_EQ (editor.valueToY (c.value), c.row) << c.value;
        EXPECT_NEAR (editor.yToPosition (c.row), c.value, 0.5 / 190.0 + 1e-12) << c.value;
    }

    EXPECT_EQ (editor.yToPosition (5), 1.0);
    EXPECT_EQ (editor.yToPosition (195), 0.0);
    // Sample 250 of 1000 across 404 columns is column 101.
    EXPECT_EQ (editor.pointToPixel (250, 1.0), juce::Point<int> (101, 5));
}

TEST (EnvelopeComponentMapping, SamplesAndColumnsRoundHalvesAwayFromZero)
{
    Theme theme;
    EnvelopeComponent editor (theme);
    editor.setBounds (0, 0, 100, 50);

    struct Case
    {
        double start, end;
        int argument, expected;
    };

    // Two samples per pixel, then half a sample per pixel.
    const std::vector<Case> toX { { 0, 200, 1, 1 }, { 0, 200, 3, 2 }, { 0, 200, -1, -1 }, { 0, 200, -3, -2 },
                                  { 0, 200, 200, 100 }, { 100, 300, 150, 25 } };
    // For toSample, 0..50 over 100 pixels is half a sample per pixel. x 7 gives 3.5, which rounds
    // to 4. For the window 20..70, x 100 is sample 20 + 50 = 70.
    const std::vector<Case> toSample { { 0, 50, 1, 1 }, { 0, 50, 3, 2 }, { 0, 50, -1, -1 }, { 0, 50, 7, 4 },
                                       { 20, 70, 100, 70 }, { 0, 200, 0, 0 } };

    for (const auto& c : toX)
    {
        editor.setVisibleRange (c.start, c.end);
        EXPECT_EQ (editor.sampleToX (c.argument), c.expected) << "sample " << c.argument << " in " << c.start << ".." << c.end;
    }

    for (const auto& c : toSample)
    {
        editor.setVisibleRange (c.start, c.end);
        EXPECT_EQ (editor.xToSample (c.argument), c.expected) << "x " << c.argument << " in " << c.start << ".." << c.end;
    }
}

TEST (EnvelopeComponentMapping, EmptyWindowShowsNothingAndTakesNothing)
{
    EditorFixture f ({ { 100, 0.5, 0.0 }, { 900, 0.2, 0.0 } });
    auto& editor = f.editor;
    ASSERT_TRUE (f.handle (0).isVisible());

    editor.setVisibleRange (0.0, 0.0);

    // No division by zero: every sample maps far off the component.
    for (int sample : { -1, 0, 1, 1000 })
        EXPECT_FALSE (editor.getLocalBounds().contains (editor.sampleToX (sample), 10)) << sample;

    EXPECT_FALSE (f.handle (0).isVisible());
    EXPECT_FALSE (f.handle (1).isVisible());
    EXPECT_EQ (editor.getComponentAt (10, 100), nullptr);

    // With no window, adding a point changes neither the segments nor the change count.
    editor.addPoint ({ 200, 100 });
    EXPECT_EQ (f.envelope.segments.size(), 2u);
    EXPECT_EQ (f.changes, 0);

    // Enabled so that an empty snapshot comes from the missing window, not from the disabled
    // state.
    editor.setEnabled (true);
    const auto image = paint_test::snapshot (editor);
    EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));

    // A window again: the handles come back where they belong.
    editor.setVisibleRange (0.0, 1000.0);
    EXPECT_TRUE (f.handle (0).isVisible());
    // Sample 900 is column 363.6, rounded to 364. Value 0.2 is 5 + 0.8 × 190 = row 157.
    EXPECT_EQ (view_test::centreOf (f.handle (1)), juce::Point<int> (364, 157));
}

TEST (EnvelopeComponentMapping, PlotUnderTwoPixelsShowsNothingAndTakesNothing)
{
    // At 200 pixels tall the plot is 191 rows, and each of these heights leaves it under 2 rows,
    // as the assert confirms.
    for (int height : { 10, 9, 0 })
    {
        EditorFixture f;
        auto& editor = f.editor;
        editor.setSize (404, height);
        ASSERT_LT (editor.getPlotArea().getHeight(), 2) << height;

        for (int y : { -5, 0, 5, 20 })
            EXPECT_TRUE (std::isfinite (editor.yToPosition (y))) << height << " " << y;

        EXPECT_FALSE (f.handle (0).isVisible()) << height;

        editor.addPoint ({ 100, 5 });
        EXPECT_EQ (f.envelope.segments.size(), 1u) << height;
        EXPECT_EQ (f.changes, 0) << height;

        // The snapshot is taken only when the component has some height.
        if (height > 0)
        {
            const auto image = paint_test::snapshot (editor);
            EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds())) << height;
        }

        // Restoring the size brings back the hidden handle.
        editor.setSize (404, 200);
        EXPECT_TRUE (f.handle (0).isVisible()) << height;
    }
}

//==============================================================================
TEST (EnvelopeComponentHandles, RebuildKeepsOneHandlePerBreakpoint)
{
    EditorFixture f ({ { 0, 0.1, 0.0 }, { 100, 0.2, 0.0 }, { 200, 0.3, 0.0 }, { 300, 0.4, 0.0 }, { 400, 0.5, 0.0 } });
    auto& editor = f.editor;
    ASSERT_EQ (editor.getNumBreakpoints(), 5);
    EXPECT_EQ (editor.getNumChildComponents(), 5);
    auto* first = editor.getBreakpoint (0);
    auto* second = editor.getBreakpoint (1);

    Envelope two;
    two.set (1001, 0.0, 1.0, { { 250, 0.75, 0.0 }, { 750, 0.25, 0.0 } });
    // The two handles already there are reused rather than recreated, and the three extra handles
    // are removed. Sample 250 at value 0.75 is (101, 53), and sample 750 at value 0.25 is (303,
    // 147). Passing nullptr as the text function keeps the one set earlier.
    editor.setEnvelope (&two, nullptr, nullptr, nullptr);

    EXPECT_EQ (editor.getNumBreakpoints(), 2);
    EXPECT_EQ (editor.getNumChildComponents(), 2);
    EXPECT_EQ (editor.getBreakpoint (0), first) << "existing handles are kept";
    EXPECT_EQ (editor.getBreakpoint (1), second);
    EXPECT_EQ (view_test::centreOf (f.handle (0)), juce::Point<int> (101, 53));
    EXPECT_EQ (view_test::centreOf (f.handle (1)), juce::Point<int> (303, 147));
    EXPECT_EQ (f.handle (1).getTooltip(), "750:0.25") << "the previous text function stays";

    // Going back to five breakpoints creates three new handles. They take the kept text function
    // and the default size of 10.
    editor.setEnvelope (&f.envelope, nullptr, nullptr, nullptr);
    EXPECT_EQ (editor.getNumBreakpoints(), 5);
    EXPECT_EQ (editor.getNumChildComponents(), 5);
    EXPECT_EQ (f.handle (4).getTooltip(), "400:0.5");

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (f.handle (i).isVisible());
        EXPECT_EQ (f.handle (i).getWidth(), 10);
    }
}

TEST (EnvelopeComponentHandles, SizeColourAndShapeApplyToNewHandles)
{
    EditorFixture f;
    auto& editor = f.editor;
    const juce::Colour red (0xffff0000);

    // Size and colour are applied only to handles created after they are set, so handle 0 keeps
    // its width of 10.
    editor.setBreakpointSize (14);
    editor.setBreakpointColour (&red);
    editor.addPoint ({ 300, 50 });

    ASSERT_EQ (editor.getNumBreakpoints(), 2);
    EXPECT_EQ (f.handle (0).getWidth(), 10) << "existing handles keep their size";
    EXPECT_EQ (f.handle (1).getWidth(), 14);
    EXPECT_EQ (f.handle (1).getHeight(), 14);

    editor.setEnabled (true);
    const auto square = paint_test::snapshot (f.handle (1));
    // The fill of the 14-pixel handle leaves a 2-pixel margin on every side.
    EXPECT_EQ (paint_test::paintedBounds (square), juce::Rectangle<int> (2, 2, 10, 10));
    EXPECT_EQ (argbAt (square, 2, 2), 0xffff0000u);
    EXPECT_EQ (argbAt (paint_test::snapshot (f.handle (0)), 5, 5), 0xffffffffu) << "the theme's fontMainColor";

    // The circular shape also reaches existing handles, as handle 0 shows. The new handle is
    // painted as a circle: its centre is coloured and its corners are empty.
    editor.setCircularBreakpoints();
    EXPECT_NE (f.handle (0).isCircular(), 0);
    const auto circle = paint_test::snapshot (f.handle (1));
    EXPECT_EQ (argbAt (circle, 7, 7), 0xffff0000u);
    EXPECT_EQ (argbAt (circle, 2, 2), 0u) << "a circle leaves the corners";

    // A handle of a disabled editor paints nothing.
    editor.setEnabled (false);
    EXPECT_TRUE (paint_test::isEmpty (paint_test::snapshot (f.handle (1)), { 0, 0, 14, 14 }));
}

TEST (EnvelopeComponentHandles, AddedPointIsInsertedInOrderAndNeverSnapped)
{
    // The neighbours have slopes 0.7 and 0.3, which adding a point must not reset.
    EditorFixture f ({ { 200, 0.5, 0.7 }, { 800, 0.5, 0.3 } });
    auto& editor = f.editor;
    editor.setGridLines ({ { 0.75, 0.05, "line" } });
    editor.enableSnapToGrid();

    // Column 202 is sample 500; row 52 is position 0.7526, near the line but not snapped.
    editor.addPoint ({ 202, 52 });

    // Column 202 is 202 × 1000 / 404 = sample 500, and row 52 is value 1 - 47/190 = 0.7526. That
    // is within 0.05 of the line, but an added point is stored unsnapped. It goes in between
    // samples 200 and 800 with slope 0. The table is re-rendered, so values[350], halfway from 200
    // to 500, is the mean of 0.5 and the new value.
    ASSERT_EQ (f.envelope.segments.size(), 3u);
    const auto& added = f.envelope.segments[1];
    EXPECT_EQ (added.x, 500);
    EXPECT_DOUBLE_EQ (added.y, 1.0 - 47.0 / 190.0);
    EXPECT_EQ (added.slope, 0.0);
    EXPECT_EQ (f.envelope.segments[0].slope, 0.7) << "neighbours keep their slopes";
    EXPECT_DOUBLE_EQ (f.envelope.values[500], added.y);
    EXPECT_DOUBLE_EQ (f.envelope.values[350], (0.5 + added.y) / 2.0);
    EXPECT_EQ (editor.getNumBreakpoints(), 3);
    EXPECT_EQ (f.handle (1).getTooltip(), juce::String ("500:") + juce::String (added.y));
    EXPECT_EQ (f.changes, 1);

    // Outside the plot: clamped onto its edges.
    editor.addPoint ({ 1000, -40 });
    // Column 1000 is clamped to 403, which is sample 997.5, rounded to 998. Row -40 is clamped to
    // row 5, which is value 1.0. The point is appended last because it has the largest sample.
    ASSERT_EQ (f.envelope.segments.size(), 4u);
    EXPECT_EQ (f.envelope.segments[3].x, 998); // column 403
    EXPECT_EQ (f.envelope.segments[3].y, 1.0);
    EXPECT_EQ (f.changes, 2);
}

//==============================================================================
TEST (EnvelopeComponentDrag, HandleStopsAtItsNeighbours)
{
    struct Case
    {
        const char* name;
        int index;
        juce::Point<int> to;
        int expectedCentreX, expectedSample;
    };

    // Breakpoints at samples 250, 500, 750: columns 101, 202, 303.
    const std::vector<Case> cases {
        { "past the right neighbour", 0, { 350, 100 }, 202, 500 },
        { "past the left neighbour", 2, { 20, 100 }, 202, 500 },
        { "between the neighbours", 1, { 150, 100 }, 150, 371 },
        { "first one to the plot's left edge", 0, { -30, 100 }, 0, 0 },
        { "last one to the plot's right edge", 2, { 900, 100 }, 403, 998 },
    };

    // Each case starts from a fresh fixture. The middle case: column 150 is 150 × 1000 / 404 =
    // 371.3, so sample 371. Row 100 gives value 0.5 in every case, and afterwards the segments
    // must still be in sample order.
    for (const auto& c : cases)
    {
        EditorFixture f ({ { 250, 0.2, 0.0 }, { 500, 0.4, 0.0 }, { 750, 0.6, 0.0 } });
        f.dragHandleTo (c.index, c.to);

        EXPECT_EQ (view_test::centreOf (f.handle (c.index)).x, c.expectedCentreX) << c.name;
        EXPECT_EQ (f.envelope.segments[(size_t) c.index].x, c.expectedSample) << c.name;
        EXPECT_DOUBLE_EQ (f.envelope.segments[(size_t) c.index].y, 0.5) << c.name;
        EXPECT_EQ (f.changes, 1) << c.name;

        for (size_t i = 1; i < f.envelope.segments.size(); ++i)
            EXPECT_LE (f.envelope.segments[i - 1].x, f.envelope.segments[i].x) << c.name;
    }
}

TEST (EnvelopeComponentDrag, StoredPositionNeverPassesTheNeighbours)
{
    // The neighbour's handle is one column left of where its sample maps (a stale column),
    // so the column limit alone would let the sample pass it.
    EditorFixture f ({ { 250, 0.2, 0.0 }, { 500, 0.4, 0.0 } });
    // The neighbour's sample 500 maps to column 202, but its handle sits at column 210. Clamping
    // to that column alone would give 210 × 1000 / 404 = sample 520.
    f.handle (1).setCentrePosition (210, 100);
    f.dragHandleTo (0, { 400, 100 });

    EXPECT_EQ (f.envelope.segments[0].x, 500) << "sample 520 clamped to the neighbour's 500";
}

TEST (EnvelopeComponentDrag, DragResetsTheSlopeAndRendersAroundTheBreakpoint)
{
    EditorFixture f ({ { 0, 0.0, 0.0 }, { 500, 0.5, 0.8 }, { 1000, 0.0, 0.0 } });
    // Before the drag the middle breakpoint has slope 0.8. The drag to row 5 gives value 1.0 and
    // resets the slope to 0. The re-rendered ramps from 0 to 1 and back cross 0.5 at samples 250
    // and 750.
    f.dragHandleTo (1, { 202, 5 });

    const auto& moved = f.envelope.segments[1];
    EXPECT_EQ (moved.x, 500);
    EXPECT_EQ (moved.y, 1.0);
    EXPECT_EQ (moved.slope, 0.0);
    EXPECT_DOUBLE_EQ (f.envelope.values[250], 0.5);
    EXPECT_DOUBLE_EQ (f.envelope.values[750], 0.5);
    EXPECT_EQ (f.handle (1).getTooltip(), "500:1");
}

TEST (EnvelopeComponentDrag, SnappedValueMovesTheHandleOntoTheLine)
{
    EditorFixture f;
    f.editor.setGridLines ({ { 0.5, 0.02, "half" } });
    f.editor.enableSnapToGrid();

    // Row 97 is position 0.5158, within 0.02 of the line at row 100.
    f.dragHandleTo (0, { 202, 97 });

    // The handle's centre is moved onto the line's row 100 as well as its stored value being
    // snapped.
    EXPECT_EQ (f.envelope.segments[0].y, 0.5);
    EXPECT_EQ (view_test::centreOf (f.handle (0)), juce::Point<int> (202, 100));
    EXPECT_EQ (f.handle (0).getTooltip(), "500:0.5");

    // Out of the tolerance: stays where it was dragged.
    f.dragHandleTo (0, { 202, 90 });
    // Row 90 is value 1 - 85/190 = 0.5526. That is 0.053 from the line, outside 0.02, so value and
    // row stay as dragged.
    EXPECT_DOUBLE_EQ (f.envelope.segments[0].y, 1.0 - 85.0 / 190.0);
    EXPECT_EQ (view_test::centreOf (f.handle (0)).y, 90);
}

TEST (EnvelopeComponentDrag, PositionsPastTheTableAreNeverWritten)
{
    // A window wider than the table: the right part of the view lies past its end.
    EditorFixture f ({ { 0, 0.5, 0.0 } }, 1);
    f.editor.setVisibleRange (0.0, 1.0);

    EXPECT_NO_THROW (f.dragHandleTo (0, { 390, 60 }));
    EXPECT_EQ (f.envelope.segments[0].x, 0);
    EXPECT_EQ (view_test::centreOf (f.handle (0)).x, 0) << "the handle stays on the only sample";
    EXPECT_EQ (f.envelope.values.size(), 1u);
    EXPECT_DOUBLE_EQ (f.envelope.values[0], f.envelope.segments[0].y);
}

//==============================================================================
TEST (EnvelopeComponentDelete, OnlyBreakpointStays)
{
    EditorFixture f;
    // The last remaining breakpoint is never removed, yet onChange still fires.
    f.handle (0).onDelete();

    ASSERT_EQ (f.envelope.segments.size(), 1u);
    EXPECT_EQ (f.envelope.segments[0].x, 500);
    EXPECT_EQ (f.editor.getNumBreakpoints(), 1);
    EXPECT_EQ (f.changes, 1) << "reported all the same";
}

TEST (EnvelopeComponentDelete, DeletingRendersTheWholeTable)
{
    EditorFixture f ({ { 0, 0.0, 0.0 }, { 500, 1.0, 0.0 }, { 1000, 0.0, 0.0 } });
    // Removing the peak at sample 500 re-renders the whole table, so the straight run from 0 at
    // sample 0 to 0 at sample 1000 gives values[500] = 0. Only two handle children remain.
    f.handle (1).onDelete();

    ASSERT_EQ (f.envelope.segments.size(), 2u);
    EXPECT_EQ (f.envelope.segments[1].x, 1000);
    EXPECT_DOUBLE_EQ (f.envelope.values[500], 0.0);
    EXPECT_EQ (f.editor.getNumBreakpoints(), 2);
    EXPECT_EQ (f.editor.getNumChildComponents(), 2);
    EXPECT_EQ (f.changes, 1);

    // The handles were re-wired: the second one now deletes breakpoint 1.
    f.handle (1).onDelete();
    ASSERT_EQ (f.envelope.segments.size(), 1u);
    EXPECT_EQ (f.envelope.segments[0].x, 0);
}

//==============================================================================
TEST (EnvelopeComponentPaint, LineRunsThroughTheHandlesFromEndToEnd)
{
    EditorFixture f ({ { 250, 0.75, 0.0 }, { 750, 0.75, 0.0 } });
    auto& editor = f.editor;
    editor.setEnabled (true);

    // Only the editor's own paint is drawn, not its handle children, so only the line appears.
    // Value 0.75 lies on row 53.
    const auto image = paint_test::paintInto (404, 200, [&] (juce::Graphics& g) { editor.paint (g); });

    // Unselected: the envelope line colour, flat on row 53 from column 0 to the end.
    for (int x : { 1, 50, 200, 350, 402 })
        EXPECT_EQ (argbAt (image, x, 53), 0x99696969u) << x;

    EXPECT_GT (image.getPixelAt (0, 53).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (403, 53).getAlpha(), 0x80);

    EXPECT_EQ (paint_test::paintedBounds (image), juce::Rectangle<int> (0, 53, 404, 1));

    // A handle moved off the line pulls the line with it.
    f.handle (1).setCentrePosition (303, 148);
    const auto bent = paint_test::paintInto (404, 200, [&] (juce::Graphics& g) { editor.paint (g); });
    EXPECT_GT (bent.getPixelAt (303, 148).getAlpha(), 0);
    EXPECT_GT (bent.getPixelAt (202, 100).getAlpha(), 0);
    EXPECT_GT (bent.getPixelAt (403, 54).getAlpha(), 0) << "the end still lies on the stored value";
    EXPECT_EQ (bent.getPixelAt (403, 148).getAlpha(), 0);
}

TEST (EnvelopeComponentPaint, SelectedEditorDrawsItsLabelsAndTicks)
{
    Theme theme = paint_test::makePaletteTheme();
    Envelope envelope;
    envelope.set (1001, 0.0, 1.0, { { 500, 0.0, 0.0 } });
    EnvelopeComponent editor (theme);
    editor.setBounds (0, 0, 404, 200);
    editor.setEnvelope (&envelope, nullptr, nullptr, nullptr);
    editor.setVisibleRange (0.0, 1000.0);
    editor.setGridLines ({ { 1.0, 0.01, "top" }, { 0.5, 0.01, "half" } });

    const auto unselected = paint_test::paintInto (404, 200, [&] (juce::Graphics& g) { editor.paint (g); });
    // The only breakpoint has value 0, so an unselected editor draws nothing but the line at row
    // 195, far below row 150.
    EXPECT_TRUE (paint_test::isEmpty (unselected, { 0, 0, 404, 150 }));

    editor.setSelected (true);
    const auto selected = paint_test::paintInto (404, 200, [&] (juce::Graphics& g) { editor.paint (g); });

    // Labels right-aligned in a box 2u high from u above the line's row, 8u to u from the
    // right edge; ticks on the last four columns.
    const auto expected = paint_test::paintInto (404, 200, [&] (juce::Graphics& g)
    {
        g.setColour (theme.fontDim1Color.withAlpha (static_cast<juce::uint8> (0x99)));
        g.drawText ("top", 332, -4, 63, 18, juce::Justification::right, true);
        g.drawText ("half", 332, 91, 63, 18, juce::Justification::right, true);
    });

    // Only the label region is compared with the reference drawing.
    EXPECT_TRUE (paint_test::pixelsMatch (selected, expected, { 300, 0, 100, 120 }));
    const auto isTick = [&] (int x, int y)
    {
        const auto pixel = selected.getPixelAt (x, y);
        return pixel.getAlpha() == 0x99 && pixel.getRed() >= 0xfd && pixel.getGreen() == 0 && pixel.getBlue() == 0;
    };

    // Ticks cover columns 400..403 on the rows of the 1.0 and 0.5 lines (rows 5 and 100). Column
    // 399 and row 101 stay empty, so each tick is 4 pixels wide and one row high.
    for (int x = 400; x < 404; ++x)
    {
        EXPECT_TRUE (isTick (x, 5)) << x;
        EXPECT_TRUE (isTick (x, 100)) << x;
    }

    EXPECT_EQ (argbAt (selected, 399, 100), 0u);
    EXPECT_EQ (argbAt (selected, 402, 101), 0u);

    // The selected line is drawn opaque in the label colour.
    EXPECT_EQ (argbAt (selected, 100, 195), 0xffff0000u);
}

TEST (EnvelopeComponentPaint, DisabledEditorDrawsNothingAndLetsClicksThrough)
{
    EditorFixture f;
    auto& editor = f.editor;
    editor.setEnabled (false);

    const auto image = paint_test::snapshot (editor);
    EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));

    // Both flags start true, so the test sees the call overwrite them.
    bool self = true, children = true;
    editor.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (editor.hitTest (202, 100)) << "not even on its handle";

    // Once enabled, the editor takes clicks only through its children. hitTest holds only over a
    // handle, such as the one at (202, 100).
    editor.setEnabled (true);
    editor.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_TRUE (editor.hitTest (202, 100));
    EXPECT_FALSE (editor.hitTest (50, 50)) << "empty space is never the editor's";
}

//==============================================================================
TEST (EnvelopeComponentMouse, DoubleClickOnAHandleDeletesItsBreakpoint)
{
    EditorFixture f ({ { 250, 0.5, 0.0 }, { 500, 0.5, 0.0 }, { 750, 0.5, 0.0 } });
    f.editor.setEnabled (true);
    int selections = 0;
    f.editor.onSelect = [&] { ++selections; };
    // Real mouse events through a window also exercise the handles' own handlers and onSelect.
    view_test::TestWindow window (f.editor, 404, 200);
    view_test::Mouse mouse (window);
    ASSERT_EQ (window.getPeer().getComponent().getComponentAt (303, 100), &f.handle (2));

    // The last handle deletes itself from inside its own handler.
    mouse.doubleClick (f.editor, { 303, 100 });

    ASSERT_EQ (f.envelope.segments.size(), 2u);
    EXPECT_EQ (f.envelope.segments[1].x, 500);
    EXPECT_EQ (f.editor.getNumBreakpoints(), 2);
    EXPECT_EQ (f.changes, 1);
    EXPECT_GE (selections, 3) << "every mouse event on a handle selects its editor";

    // The only one left after another deletion stays.
    mouse.doubleClick (f.editor, { 101, 100 });
    mouse.doubleClick (f.editor, { 202, 100 });
    ASSERT_EQ (f.envelope.segments.size(), 1u);
    EXPECT_EQ (f.changes, 3);
}

TEST (EnvelopeComponentMouse, DraggedHandleSnapsAndStaysBetweenItsNeighbours)
{
    EditorFixture f ({ { 250, 0.2, 0.0 }, { 500, 0.2, 0.0 }, { 750, 0.2, 0.0 } });
    f.editor.setEnabled (true);
    f.editor.setGridLines ({ { 0.5, 0.02, "half" } });
    f.editor.enableSnapToGrid();
    view_test::TestWindow window (f.editor, 404, 200);
    view_test::Mouse mouse (window);
    const auto start = view_test::centreOf (f.handle (1));
    // Sample 500 at value 0.2 is column 202, row 5 + 0.8 × 190 = 157.
    ASSERT_EQ (start, juce::Point<int> (202, 157));

    // The drag ends at column 260, which is 643.6, so sample 644. Row 98 is value 0.5105, within
    // 0.02 of the line, so the value snaps to 0.5 and the handle moves to row 100. The two move
    // steps make two changes.
    mouse.drag (f.editor, start, { { 230, 130 }, { 260, 98 } });

    EXPECT_EQ (f.envelope.segments[1].y, 0.5);
    EXPECT_EQ (f.envelope.segments[1].x, 644);
    EXPECT_EQ (view_test::centreOf (f.handle (1)), juce::Point<int> (260, 100));
    EXPECT_EQ (f.changes, 2);

    // On past the right neighbour: it stops there.
    mouse.drag (f.editor, { 260, 100 }, { { 380, 100 } });
    EXPECT_EQ (view_test::centreOf (f.handle (1)).x, 303);
    EXPECT_EQ (f.envelope.segments[1].x, 750);
}
