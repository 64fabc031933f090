/*
 * Exercises InputComponent, the input view where a start marker, an end marker and a middle marker
 * pick a sample range of a file, drawn over a zoom overlay that sets the visible window. Most
 * cases load a nonexistent path with an explicit length and rate, so the selection and the window
 * follow from those numbers alone. The cases then check clamping, marker bounds and visibility,
 * and the pairs recorded from onSelectionChanged. Drags go through a simulated mouse in a real
 * window, because markers only show once the view is on screen. The last groups check the quality
 * timer after drags and resizes, and painted pixels: darkening outside the selection, dim markers
 * when disabled, the hint without levels, and a waveform read from a written WAV file.
 */
#include "editor/InputComponent.h"

#include "PaintTestHelpers.h"
#include "ViewTestHelpers.h"

#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

using paint_test::argbAt;

namespace
{
// A path that does not exist. The cases that use it pass the length and rate to loadFile
// themselves, so no audio is read and the view is driven by those numbers.
const juce::File missingFile ("/nonexistent/zazirovir/input.wav");

// The column a marker's line sits on, using integer halving. A start marker at x 95 that is 10
// wide gives 100, which is sample 200 in a one-second window of 500 pixels.
int centreX (const juce::Component& marker)
{
    return marker.getX() + marker.getWidth() / 2;
}

// An input view in a real window, 500 pixels wide: with a file of rate 1000 Hz the window
// shows samples 0..1000, two samples per pixel.
struct InputViewInWindow
{
    // Members are built in declaration order, so theme must stay declared before view, and view
    // before window and mouse. The window is given the view, and the mouse is given the window.
    explicit InputViewInWindow (Theme themeToUse = {}, int width = 500, int height = 120)
        : theme (themeToUse), view (theme), window (view, width, height), mouse (window)
    {
        // Every change the view reports is stored as a (start, end) pair, so tests can count drag
        // steps and read the last selection.
        view.onSelectionChanged = [this] { selections.emplace_back (view.getStart(), view.getEnd()); };
    }

    // At the default 1000 Hz, the one-second window spans samples 0..1000 across 500 pixels, so
    // sample s sits at x s / 2. A selection of 200..600 puts the markers at columns 100 and 300.
    void load (juce::int64 length, int start, int end, double rate = 1000.0)
    {
        view.loadFile (missingFile, length, rate, start, end);
    }

    Theme theme;
    InputComponent view;
    view_test::TestWindow window;
    view_test::Mouse mouse;
    // One entry per onSelectionChanged call, in call order; it stays empty when a gesture only
    // changes the zoom.
    std::vector<std::pair<int, int>> selections;
};
}

//==============================================================================
TEST (InputComponent, MarkersHaveTheirTooltipsAndStayOnTop)
{
    Theme theme;
    InputComponent view (theme);

    // The tooltips are compared as exact strings.
    EXPECT_EQ (view.getStartMarker().getTooltip(), "Start");
    EXPECT_EQ (view.getEndMarker().getTooltip(), "End");
    EXPECT_EQ (view.getMiddleMarker().getTooltip(),
               "Move selection. (or hold ALT (or option) key while dragging any of the markers)");

    // Each marker is cast to juce::Component* so that the braced list has a single element type.
    for (auto* marker : { static_cast<juce::Component*> (&view.getStartMarker()),
                          static_cast<juce::Component*> (&view.getEndMarker()),
                          static_cast<juce::Component*> (&view.getMiddleMarker()) })
        EXPECT_TRUE (marker->isAlwaysOnTop());

    // The overlay lies below the markers.
    EXPECT_EQ (view.getIndexOfChildComponent (&view.getZoomSlider()), 0);
}

TEST (InputComponent, LoadShowsTheFirstSecondAndClampsTheSelectionIntoTheFile)
{
    struct Case
    {
        const char* name;
        juce::int64 length;
        juce::int64 start, end;
        int expectedStart, expectedEnd;
    };

    // Each requested bound is clamped into 0..length-1 and then into the int range. In "both past
    // the end", 700 and 900 in a 500-sample file both become 499. An end of 2^35 in a file of 2^40
    // samples stops at 2147483647, the largest int.
    const std::vector<Case> cases {
        { "inside the file", 10000, 200, 600, 200, 600 },
        { "start before the file", 10000, -50, 600, 0, 600 },
        { "end past the file", 10000, 200, 20000, 200, 9999 },
        { "both past the end", 500, 700, 900, 499, 499 },
        { "a 64-bit end past the file", 10000, 0, (juce::int64) 1 << 40, 0, 9999 },
        { "a file longer than an int counts", ((juce::int64) 1 << 31) + 5, 0, 6615, 0, 6615 },
        { "a file of 2^40 samples", (juce::int64) 1 << 40, 100, 6615, 100, 6615 },
        { "an end past an int in a longer file", (juce::int64) 1 << 40, 0, (juce::int64) 1 << 35, 0, 2147483647 },
    };

    // A fresh view per case, so no selection or window carries over from the previous load.
    for (const auto& c : cases)
    {
        Theme theme;
        InputComponent view (theme);
        view.setSize (500, 120);
        view.loadFile (missingFile, c.length, 1000.0, c.start, c.end);

        EXPECT_EQ (view.getStart(), c.expectedStart) << c.name;
        EXPECT_EQ (view.getEnd(), c.expectedEnd) << c.name;
    }

    // The window: one second from the start of the file.
    Theme theme;
    InputComponent view (theme);
    view.setSize (500, 120);
    view.loadFile (missingFile, 10000, 1000.0, 200, 600);
    // At 1000 Hz one second is 1000 samples, starting at sample 0, whatever the selection is.
    EXPECT_EQ (view.getZoomSlider().getVisibleWidth(), 1000);
    EXPECT_EQ (view.getZoomSlider().getVisibleStart(), 0.0);
    EXPECT_EQ (view.getZoomSlider().getVisibleEnd(), 1000.0);
}

TEST (InputComponent, DroppedFileSelectsTheFirstQuarterSecond)
{
    Theme theme;
    InputComponent view (theme);
    view.setSize (500, 120);

    // No selection is given. A quarter second at 48000 Hz is 12000 samples, so the end is 12000.
    view.loadFile (missingFile, 96000, 48000.0);
    EXPECT_EQ (view.getStart(), 0);
    EXPECT_EQ (view.getEnd(), 12000);

    // A file shorter than a quarter second: all of it.
    view.loadFile (missingFile, 5000, 48000.0);
    EXPECT_EQ (view.getStart(), 0);
    // 5000 samples are fewer than the 12000 of a quarter second, so the end stops at the last
    // sample, 4999.
    EXPECT_EQ (view.getEnd(), 4999);
}

TEST (InputComponent, StartAndEndAreClampedIntoTheFile)
{
    struct Case
    {
        int requested;
        int expected;
    };

    // The file below has 10000 samples, so every request ends up in 0..9999.
    const std::vector<Case> cases { { -1, 0 }, { -100000, 0 }, { 0, 0 }, { 4321, 4321 }, { 9999, 9999 }, { 10000, 9999 }, { 2000000000, 9999 } };

    Theme theme;
    InputComponent view (theme);
    view.setSize (500, 120);
    view.loadFile (missingFile, 10000, 1000.0, 0, 100);

    // Start and end are clamped only against the file, not against each other. At 4321 the start
    // is set while the end is still 0 from the earlier cases, and the getter still returns 4321.
    for (const auto& c : cases)
    {
        view.setStart (c.requested);
        EXPECT_EQ (view.getStart(), c.expected) << "start " << c.requested;
        view.setEnd (c.requested);
        EXPECT_EQ (view.getEnd(), c.expected) << "end " << c.requested;
    }

    // A file longer than an int counts lets the selection reach the largest int.
    view.loadFile (missingFile, ((juce::int64) 1 << 32) + 1, 1000.0, 0, 100);

    // With 2^32 + 1 samples the last index lies past the int range, so the largest int itself is
    // kept.
    for (const auto& c : std::vector<Case> { { -1, 0 }, { 4321, 4321 }, { 2147483647, 2147483647 } })
    {
        view.setStart (c.requested);
        EXPECT_EQ (view.getStart(), c.expected) << "start " << c.requested << " in a long file";
        view.setEnd (c.requested);
        EXPECT_EQ (view.getEnd(), c.expected) << "end " << c.requested << " in a long file";
    }

    // An empty file never gives a negative selection.
    view.loadFile (missingFile, 0, 1000.0);
    // A file with no samples leaves both at 0 rather than at length - 1, which would be -1.
    EXPECT_EQ (view.getStart(), 0);
    EXPECT_EQ (view.getEnd(), 0);
}

TEST (InputComponent, MarkersSitOnTheSelectionAndShowOnlyInsideTheView)
{
    InputViewInWindow fixture;
    auto& view = fixture.view;

    // Before a file the window is empty: every marker is hidden.
    view.placeMarkers();
    // placeMarkers before any load: the window has no samples, so nothing has a column.
    EXPECT_FALSE (view.getStartMarker().isVisible());
    EXPECT_FALSE (view.getEndMarker().isVisible());
    EXPECT_FALSE (view.getMiddleMarker().isVisible());

    fixture.load (10000, 200, 600);

    // Sample 200 is column 100. The 10-pixel marker is centred there and spans the full 120-pixel
    // height.
    EXPECT_EQ (view.getStartMarker().getBounds(), juce::Rectangle<int> (95, 0, 10, 120));
    EXPECT_EQ (view.getEndMarker().getBounds(), juce::Rectangle<int> (295, 0, 10, 120));
    // The 18 by 9 middle marker sits on the bottom edge (120 - 9 = 111). It is centred on sample
    // 400, which is column 200 (200 - 9 = 191).
    EXPECT_EQ (view.getMiddleMarker().getBounds(), juce::Rectangle<int> (191, 111, 18, 9));
    EXPECT_TRUE (view.getStartMarker().isVisible());
    EXPECT_TRUE (view.getEndMarker().isVisible());
    EXPECT_TRUE (view.getMiddleMarker().isVisible());

    // The end beyond the window's right edge: its marker and the middle one hide.
    view.setSelection (200, 1900);
    // End 1900 maps to column 950 and the midpoint 1050 to column 525. Both lie past the 500-pixel
    // window, so only the start marker stays shown.
    EXPECT_TRUE (view.getStartMarker().isVisible());
    EXPECT_FALSE (view.getEndMarker().isVisible());
    EXPECT_FALSE (view.getMiddleMarker().isVisible());

    // A disabled view hides its markers whenever it places them.
    view.setSelection (200, 600);
    view.setEnabled (false);
    // placeMarkers is called again explicitly after disabling the view.
    view.placeMarkers();
    EXPECT_FALSE (view.getStartMarker().isVisible());
    EXPECT_FALSE (view.getEndMarker().isVisible());
    EXPECT_FALSE (view.getMiddleMarker().isVisible());

    // ... and passes clicks through, its children's included.
    bool self = true, children = true;
    // Both flags start true, so a false value can only come from the view.
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    view.setEnabled (true);
    view.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
}

TEST (InputComponent, MarkersOutsideAWindowAreHidden)
{
    Theme theme;
    InputComponent view (theme);
    view.setSize (500, 120);
    view.loadFile (missingFile, 10000, 1000.0, 200, 600);

    // Not on the screen: nothing can be hit, so nothing shows.
    EXPECT_FALSE (view.getStartMarker().isVisible());
    EXPECT_FALSE (view.getEndMarker().isVisible());
    EXPECT_FALSE (view.getMiddleMarker().isVisible());
    // The selection is still clamped and stored even though no marker shows.
    EXPECT_EQ (view.getStart(), 200);
    EXPECT_EQ (view.getEnd(), 600);
}

//==============================================================================
TEST (InputComponentDrag, StartMarkerMovesTheStartAlone)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;

    // The drag starts on the start marker's line at column 100 and moves in two steps. Column 120
    // gives sample 240, and column 150 gives 300.
    fixture.mouse.drag (view, { 100, 60 }, { { 120, 60 }, { 150, 60 } });

    EXPECT_EQ (view.getStart(), 300);
    EXPECT_EQ (view.getEnd(), 600);
    EXPECT_EQ (centreX (view.getStartMarker()), 150);
    EXPECT_EQ (centreX (view.getEndMarker()), 300);
    EXPECT_EQ (view.getStartMarker().getY(), 0);

    // Reported after every step; the middle marker follows the middle of the selection.
    ASSERT_EQ (fixture.selections.size(), 2u);
    // One report per drag step; the end never moves.
    EXPECT_EQ (fixture.selections[0], std::make_pair (240, 600));
    EXPECT_EQ (fixture.selections[1], std::make_pair (300, 600));
    // The middle marker follows the midpoint (300 + 600) / 2 = 450, which is column 225.
    EXPECT_EQ (centreX (view.getMiddleMarker()), 225);
}

TEST (InputComponentDrag, WithAltTheEndFollowsTheStart)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;

    {
        // The ALT key is held only inside this block, so only during the drag.
        view_test::ScopedAltKey alt;
        fixture.mouse.drag (view, { 100, 60 }, { { 150, 60 } });
    }

    // 50 pixels are 100 samples. The start goes from 200 to 300, and the end moves by the same
    // 100, from 600 to 700, keeping the length at 400.
    EXPECT_EQ (view.getStart(), 300);
    EXPECT_EQ (view.getEnd(), 700);
    EXPECT_EQ (centreX (view.getEndMarker()), 350);
    ASSERT_FALSE (fixture.selections.empty());
    EXPECT_EQ (fixture.selections.back(), std::make_pair (300, 700));
}

TEST (InputComponentDrag, WithAltTheFollowingEndIsClampedIntoTheFile)
{
    InputViewInWindow fixture;
    // 1001 samples, so the last index is 1000.
    fixture.load (1001, 200, 900);
    auto& view = fixture.view;

    {
        view_test::ScopedAltKey alt;
        fixture.mouse.drag (view, { 100, 60 }, { { 200, 60 } });
    }

    // 100 pixels are 200 samples, so the start reaches 400 and the end would reach 1100. The end
    // is clamped to 1000 while the start is not pulled back, so the selection shrinks from 700 to
    // 600 samples.
    EXPECT_EQ (view.getStart(), 400);
    EXPECT_EQ (view.getEnd(), 1000);
}

TEST (InputComponentDrag, EdgesStopOnePixelShortOfEachOtherWithoutAlt)
{
    {
        InputViewInWindow fixture;
        fixture.load (10000, 200, 600);
        auto& view = fixture.view;

        // The start pushed onto and past the end stops one pixel left of the end line.
        fixture.mouse.drag (view, { 100, 60 }, { { 300, 60 }, { 400, 60 } });

        // The end line is at column 300, so the start stops at 299 (sample 598), even though the
        // mouse went on to 400.
        EXPECT_EQ (centreX (view.getStartMarker()), 299);
        EXPECT_EQ (view.getStart(), 598);
        EXPECT_EQ (view.getEnd(), 600);
    }

    {
        InputViewInWindow fixture;
        fixture.load (10000, 200, 600);
        auto& view = fixture.view;

        // The end pulled past the start stops one pixel right of the start line.
        fixture.mouse.drag (view, { 300, 60 }, { { 50, 60 } });

        // The start line is at column 100, so the end stops at 101 (sample 202).
        EXPECT_EQ (centreX (view.getEndMarker()), 101);
        EXPECT_EQ (view.getEnd(), 202);
        EXPECT_EQ (view.getStart(), 200);
    }

    {
        InputViewInWindow fixture;
        fixture.load (10000, 200, 600);
        auto& view = fixture.view;

        // With ALT the start passes the end, and the end moves along.
        view_test::ScopedAltKey alt;
        fixture.mouse.drag (view, { 100, 60 }, { { 400, 60 } });

        // Column 400 is sample 800, past the old end. The end keeps its distance of 400 and
        // reaches 1200, since this file has 10000 samples.
        EXPECT_EQ (view.getStart(), 800);
        EXPECT_EQ (view.getEnd(), 1200);
    }
}

TEST (InputComponentDrag, StartMappedBeforeTheFileBecomesZero)
{
    // 99 samples over 300 pixels from sample -1 (an odd window): the leftmost place the
    // marker's centre can reach maps to sample -1.
    InputViewInWindow fixture ({}, 300, 120);
    fixture.load (100, 30, 60);
    auto& view = fixture.view;
    // The case depends on column 1 mapping to a sample before the first one.
    ASSERT_EQ (view.getZoomSlider().xToSample (1), -1);

    // The drag starts from the marker's own centre and goes well past the left edge.
    fixture.mouse.drag (view, { centreX (view.getStartMarker()), 60 }, { { -50, 60 } });

    // The start, which maps to -1, is raised to 0. The marker is redrawn at the column of sample
    // 0, which is 3, not where the mouse left it.
    EXPECT_EQ (view.getStart(), 0);
    EXPECT_EQ (centreX (view.getStartMarker()), view.getZoomSlider().sampleToX (0));
    EXPECT_EQ (centreX (view.getStartMarker()), 3);
}

TEST (InputComponentDrag, MarkersCannotLeaveTheView)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;

    // The end is dragged past the right edge and above the top. The marker keeps y 0, and its
    // centre stops at column 499 (sample 998).
    fixture.mouse.drag (view, { 300, 60 }, { { 900, -40 } });
    EXPECT_EQ (view.getEndMarker().getY(), 0);
    EXPECT_EQ (centreX (view.getEndMarker()), 499);
    EXPECT_EQ (view.getEnd(), 998);

    // Dragged past the left edge and below, the start's centre stops at column 1 (sample 2), not
    // column 0.
    fixture.mouse.drag (view, { 100, 60 }, { { -300, 200 } });
    EXPECT_EQ (view.getStartMarker().getY(), 0);
    EXPECT_EQ (centreX (view.getStartMarker()), 1);
    EXPECT_EQ (view.getStart(), 2);
}

TEST (InputComponentDrag, MiddleMarkerMovesTheWholeSelection)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;
    const auto middle = view_test::centreOf (view.getMiddleMarker());
    // The middle marker's box is (191, 111, 18, 9), whose centre comes out as (200, 115).
    ASSERT_EQ (middle, juce::Point<int> (200, 115));

    // A move of 60 pixels right and 35 up.
    fixture.mouse.drag (view, middle, { { 260, 80 } });

    // 60 pixels are 120 samples, added to both ends, giving 320 and 720. The vertical part of the
    // move is ignored.
    EXPECT_EQ (view.getStart(), 320);
    EXPECT_EQ (view.getEnd(), 720);
    EXPECT_EQ (centreX (view.getStartMarker()), 160);
    EXPECT_EQ (centreX (view.getEndMarker()), 360);

    // It stays under the mouse on the bottom edge.
    EXPECT_EQ (view.getMiddleMarker().getBounds(), juce::Rectangle<int> (251, 111, 18, 9));
    ASSERT_FALSE (fixture.selections.empty());
    EXPECT_EQ (fixture.selections.back(), std::make_pair (320, 720));
}

TEST (InputComponentDrag, SelectionPushedAgainstTheEndOfTheFileShrinks)
{
    InputViewInWindow fixture;
    fixture.load (1001, 200, 600);
    auto& view = fixture.view;

    // The drag starts on the middle marker's centre and moves 299 pixels right, which is 598
    // samples.
    fixture.mouse.drag (view, { 200, 115 }, { { 499, 115 } });

    // The end would reach 1198 and is held at 1000, while the start moves the full 598 to 798. The
    // selection shrinks to 202 samples, and the middle marker stays under the mouse at column 499
    // rather than on the midpoint.
    EXPECT_EQ (view.getEnd(), 1000);
    EXPECT_EQ (view.getStart(), 798);
    EXPECT_EQ (centreX (view.getMiddleMarker()), 499);
}

TEST (InputComponentDrag, ZoomingMovesTheMarkersButNotTheSelection)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;
    auto& overlay = view.getZoomSlider();

    // Dragging down on empty space zooms in around the mouse-down point.
    fixture.mouse.drag (view, { 200, 30 }, { { 200, 60 }, { 200, 90 } });

    // Any narrowing counts; the exact width depends on the drag distance.
    EXPECT_LT (overlay.getVisibleWidth(), 1000);
    // No selection report: a zoom moves the markers without changing start or end.
    EXPECT_TRUE (fixture.selections.empty());
    EXPECT_EQ (view.getStart(), 200);
    EXPECT_EQ (view.getEnd(), 600);
    EXPECT_EQ (centreX (view.getStartMarker()), overlay.sampleToX (200));
    EXPECT_EQ (centreX (view.getEndMarker()), overlay.sampleToX (600));
    // Right after a zoom step the view draws in its fast mode; the later quality test covers when
    // the high-quality mode returns.
    EXPECT_FALSE (view.isHighQuality());
}

TEST (InputComponentDrag, ZoomedToNothingTheMarkersHide)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;

    // Far down: the window narrows to width 0, where no sample has a column.
    fixture.mouse.drag (view, { 200, 10 }, { { 200, 5000 } });

    // Asserted so the checks below only run once the window has really reached width 0.
    ASSERT_EQ (view.getZoomSlider().getVisibleWidth(), 0);
    EXPECT_FALSE (view.getStartMarker().isVisible());
    EXPECT_FALSE (view.getEndMarker().isVisible());
    EXPECT_FALSE (view.getMiddleMarker().isVisible());
    EXPECT_TRUE (fixture.selections.empty());

    // Loading again brings the window and the markers back.
    fixture.load (10000, 200, 600);
    // A new load resets the window to one second, so the markers have columns again.
    EXPECT_TRUE (view.getStartMarker().isVisible());
    EXPECT_TRUE (view.getEndMarker().isVisible());
}

TEST (InputComponentDrag, DisabledViewPassesClicksThrough)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;
    view.setEnabled (false);

    // The first drag starts on the start marker and the second on empty space; neither gesture
    // reaches the view.
    fixture.mouse.drag (view, { 100, 60 }, { { 150, 60 } });
    fixture.mouse.drag (view, { 200, 30 }, { { 200, 90 } });

    EXPECT_EQ (view.getStart(), 200);
    // Still the full 1000-sample window, so no zoom happened.
    EXPECT_EQ (view.getZoomSlider().getVisibleWidth(), 1000);
    EXPECT_TRUE (fixture.selections.empty());
}

TEST (InputComponentDrag, HighQualityReturnsAfterTheLastStep)
{
    InputViewInWindow fixture;
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;
    // The quality timer started by the load must run out first, so the false reading after the
    // drag can only come from the drag.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return view.isHighQuality(); }, 3000));

    // A drag step: back 100 ms later, never sooner.
    auto started = juce::Time::getMillisecondCounterHiRes();
    fixture.mouse.drag (view, { 100, 60 }, { { 110, 60 } });
    // Straight after the step the view is in the fast mode.
    EXPECT_FALSE (view.isHighQuality());
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return view.isHighQuality(); }, 3000));
    // The clock starts before the drag, so at least 99 ms must pass before high quality is back.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 99.0);

    // A resize: 500 ms.
    started = juce::Time::getMillisecondCounterHiRes();
    // A resize also drops the quality, this time for 500 ms, which is why the wait limit is
    // longer.
    view.setSize (480, 120);
    EXPECT_FALSE (view.isHighQuality());
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return view.isHighQuality(); }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 499.0);
}

//==============================================================================
namespace
{
// A palette theme with a mid-grey background, so a darkened pixel differs from a plain one.
Theme shadingTheme()
{
    auto theme = paint_test::makePaletteTheme();
    theme.backgroundColor = juce::Colour (0xff808080);
    return theme;
}

// The background colour itself, as drawn where nothing darkens it.
constexpr juce::uint32 plain = 0xff808080;
constexpr juce::uint32 darkened = 0xff333333; // 0x80 under black at alpha 0x99
}

TEST (InputComponentPaint, OutsideTheSelectionIsDarkened)
{
    struct Case
    {
        const char* name;
        int start, end, windowCentre;
        std::vector<std::pair<int, juce::uint32>> row; // x and colour on row 10
    };

    // Each case moves the window with setVisibleCentre and reads row 10. In "start left of the
    // window" the centre is 2000, so the window is 1500..2500: the start 1000 lies off the left
    // edge, and the end 2100 is column 300, with its white line and darkening to its right.
    const std::vector<Case> cases {
        { "inside the window", 200, 600, 500,
          { { 0, darkened }, { 99, darkened }, { 100, 0xffffffff }, { 101, plain }, { 299, plain },
            { 300, 0xffffffff }, { 301, darkened }, { 499, darkened } } },
        { "wholly right of the window", 1500, 1800, 500, { { 0, darkened }, { 250, darkened }, { 499, darkened } } },
        { "wholly left of the window", 200, 600, 5000, { { 0, darkened }, { 250, darkened }, { 499, darkened } } },
        { "covering the window", 0, 9999, 2500, { { 0, plain }, { 250, plain }, { 499, plain } } },
        { "start left of the window", 1000, 2100, 2000,
          { { 0, plain }, { 299, plain }, { 300, 0xffffffff }, { 301, darkened }, { 499, darkened } } },
    };

    for (const auto& c : cases)
    {
        InputViewInWindow fixture (shadingTheme());
        // Loaded with an empty selection; the window is moved before the selection is set.
        fixture.load (10000, 0, 0);
        auto& view = fixture.view;
        view.getZoomSlider().setVisibleCentre (c.windowCentre);
        view.setSelection (c.start, c.end);

        const auto image = view.createComponentSnapshot (view.getLocalBounds());

        // Structured bindings over the expected (x, colour) pairs.
        for (const auto& [x, colour] : c.row)
            EXPECT_EQ (argbAt (image, x, 10), colour) << c.name << " at x " << x;
    }
}

TEST (InputComponentPaint, DisabledViewIsNotDarkenedAndDrawsItsMarkersDim)
{
    InputViewInWindow fixture (shadingTheme());
    fixture.load (10000, 200, 600);
    auto& view = fixture.view;
    view.setEnabled (false);

    const auto image = view.createComponentSnapshot (view.getLocalBounds());

    // Columns 50 and 400 are outside the selection 200..600, yet they stay plain.
    EXPECT_EQ (argbAt (image, 50, 10), plain);
    EXPECT_EQ (argbAt (image, 400, 10), plain);
    // Columns 100 and 300 are the marker lines, drawn in the palette's dim3 instead of white.
    EXPECT_EQ (argbAt (image, 100, 10), 0xff0000ffu) << "the palette's dim3";
    EXPECT_EQ (argbAt (image, 300, 10), 0xff0000ffu);
}

TEST (InputComponentPaint, WithoutLevelsTheHintIsShown)
{
    // No file is loaded and the view is disabled, so there are no levels to draw.
    Theme theme = paint_test::makePaletteTheme();
    InputComponent view (theme);
    view.setSize (500, 120);
    view.setEnabled (false);

    const auto image = paint_test::snapshot (view);
    // coloursIn names the palette colours found in the band of rows 40..80 across the full width.
    const auto colours = paint_test::coloursIn (image, { 0, 40, 500, 40 });
    EXPECT_TRUE (colours.count ("dim1")) << "the hint text";
    // The palette theme's background, away from the hint.
    EXPECT_EQ (argbAt (image, 5, 5), 0xff000000u) << "the background";
}

TEST (InputComponentPaint, MarkersDrawTheirLinesAndBox)
{
    const Theme theme;

    InputStartMarkerComponent edge (theme);
    edge.setSize (10, 40);
    const auto line = paint_test::snapshot (edge);
    // The 10-pixel-wide edge marker paints one white column at its centre x 5, over the full
    // height.
    EXPECT_EQ (paint_test::paintedBounds (line), juce::Rectangle<int> (5, 0, 1, 40));
    EXPECT_EQ (argbAt (line, 5, 20), 0xffffffffu);

    // Default theme: an 18 by 9 box marker, its outline 12 by 6 at (3, 3), ticks at
    // (3, 5) and (14, 5).
    InputMiddleMarkerComponent middle (theme);
    // gridUnit is 9 in the default theme, which gives the 18 by 9 box.
    middle.setSize (2 * theme.gridUnit, theme.gridUnit);
    const auto box = paint_test::snapshot (middle);
    EXPECT_EQ (paint_test::paintedBounds (box), juce::Rectangle<int> (3, 3, 12, 6));
    // The top and bottom outline rows are white at low alpha, while the inside at row 5 stays
    // transparent.
    EXPECT_EQ (argbAt (box, 8, 3), 0x4cffffffu);
    EXPECT_EQ (argbAt (box, 8, 8), 0x4cffffffu);
    EXPECT_EQ (argbAt (box, 8, 5), 0u);

    for (const auto& tick : { juce::Point<int> (3, 5), juce::Point<int> (3, 6), juce::Point<int> (14, 5),
                              juce::Point<int> (14, 6) })
        EXPECT_EQ (argbAt (box, tick.x, tick.y), 0xffffffffu) << tick.toString();

    // When disabled, the outline and ticks turn to one opaque dark grey.
    middle.setEnabled (false);
    const auto dim = paint_test::snapshot (middle);
    EXPECT_EQ (argbAt (dim, 8, 3), 0xff242424u);
    EXPECT_EQ (argbAt (dim, 3, 5), 0xff242424u);
}

TEST (InputComponentPaint, WaveformIsReadInTheBackgroundAndDrawnSmoothOnceStill)
{
    // The temporary folder holds the WAV file for the length of the test.
    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("kick.wav");
    testing_support::SyntheticKick kick;
    kick.lengthSeconds = 1.0;
    const auto buffer = testing_support::makeSyntheticKick (kick);
    // A one-second synthetic kick is written at its own sample rate, so the view reads real levels
    // from disk.
    ASSERT_TRUE (testing_support::writeWavFile (file, buffer, kick.sampleRate));

    InputViewInWindow fixture (paint_test::makePaletteTheme());
    auto& view = fixture.view;
    // Unlike the other cases this loads an existing file, selecting all of it.
    view.loadFile (file, buffer.getNumSamples(), kick.sampleRate, 0, buffer.getNumSamples() - 1);

    // Levels arrive through change messages; the quality timer then allows the smooth lines.
    ASSERT_TRUE (testing_support::runMessageLoopUntil (
        [&] { return view.getThumbnail().isFullyLoaded() && view.getThumbnail().getNumChannels() == 1; }, 10000));
    // After the levels are complete, the quality timer must also run out before the smooth drawing
    // is compared.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return view.isHighQuality(); }, 3000));

    // The hit lies at 0.1 s, column 50 of the one-second window; the kick rings on from there.
    const auto countIn = [] (const juce::Image& image, juce::Rectangle<int> area, auto&& predicate)
    {
        // Counts the pixels of the area that match the predicate, row by row.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };
    // The merged band drawn while moving is matched by its exact colour.
    const auto isBand = [] (juce::Colour c) { return c.getARGB() == 0xffcacacau; };
    // Anything brighter than 0.2 counts as drawn waveform.
    const auto isBright = [] (juce::Colour c) { return c.getBrightness() > 0.2f; };
    // The ringing window, columns 70..89, lies just after the hit at column 50; the silence
    // window, columns 10..29, lies before it.
    const juce::Rectangle<int> ringing (70, 0, 20, 120), silence (10, 0, 20, 120);

    const auto still = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (countIn (still, ringing, isBand), 0) << "no merged band when still";
    EXPECT_GT (countIn (still, ringing, isBright), 200) << "the smooth line";
    // A flat line gives at most two bright pixels per column, so at most 40 over the 20 columns.
    EXPECT_LE (countIn (still, silence, isBright), 2 * silence.getWidth()) << "a flat line through silence";
    EXPECT_FALSE (paint_test::coloursIn (still, still.getBounds()).count ("dim1")) << "the hint is gone";

    // One zoom step: the fast merged band in the waveform colour.
    fixture.mouse.drag (view, { 80, 30 }, { { 80, 31 } });
    // A one-pixel zoom step is enough to drop to fast drawing.
    EXPECT_FALSE (view.isHighQuality());
    const auto moving = view.createComponentSnapshot (view.getLocalBounds());
    // Over the ringing the fast mode fills many pixels with the band colour, while the silence
    // before the hit gets none.
    EXPECT_GT (countIn (moving, ringing, isBand), 200);
    EXPECT_EQ (countIn (moving, silence, isBand), 0);
}
