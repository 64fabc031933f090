/*
 * Tests for XYSlider, an overlay component that shows a window of samples (a width and a centre)
 * across its pixel width. The tests check that window, check the mapping between samples and pixel
 * columns, and check mouse drags that pan and zoom it. setUp gives each slider its bounds, range,
 * width and centre in a fixed order. makeMouseEvent builds synthetic left-button events, which the
 * tests pass straight to mouseDown, mouseDrag and mouseDoubleClick. Each case builds a fresh
 * slider, because width, centre and the mouse-down state persist between calls.
 */
#include "editor/XYSlider.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds a left-button MouseEvent on the main mouse source with default pressure and tilt. The
// event time and the mouse-down time are both the current time. downPosition is where the button
// went down, and the last argument marks the event as dragged whenever position differs from it.
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition,
                                 int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition.toFloat(), now, numberOfClicks, position != downPosition);
}

// An overlay of the given pixel width over a window of samples.
void setUp (XYSlider& slider, double rangeEnd, int pixelWidth, int width, int centre)
{
    // The range is set before the width, and the width before the centre, because each setter
    // clamps against the values set before it: the width against the range end, and the centre
    // against half the width.
    slider.setBounds (0, 0, pixelWidth, 100);
    slider.setRange (0.0, rangeEnd);
    slider.setVisibleWidth (width);
    slider.setVisibleCentre (centre);
}
}

TEST (XYSliderWindow, NewOverlayIsEmpty)
{
    XYSlider slider;
    EXPECT_EQ (slider.getVisibleWidth(), 0);
    EXPECT_EQ (slider.getVisibleCentre(), 0);
    // A new slider has an empty window at sample 0 and is not opaque, so whatever lies beneath it
    // stays visible.
    EXPECT_FALSE (slider.isOpaque());
}

struct WindowCase
{
    double rangeEnd;
    int width, centre;
    int expectedWidth, expectedCentre;
};

TEST (XYSliderWindow, WidthIsEvenAndWindowIsClampedIntoTheRange)
{
    // Each row is rangeEnd, requested width and centre, then the expected width and centre. An odd
    // width within range is made even, but a width clamped to an odd range end, as in 1000 on
    // 0..99, stays odd.
    const std::vector<WindowCase> cases {
        { 100.0, 7, 50, 6, 50 },       // odd widths are made even towards zero
        { 100.0, -5, 50, 0, 50 },      // below the range start
        { 99.0, 1000, 0, 99, 49 },     // clamped to an odd range end; centre into 49..50
        { 99.0, 1000, 100, 99, 50 },
        { 100.0, 10, -5, 10, 5 },      // centre at least half the width from the start
        { 100.0, 10, 98, 10, 95 },     // ... and from the end
        { 100.0, 10, 40, 10, 40 },
        { 10000.5, 20001, 0, 10000, 5000 }, // the range end counts truncated
    };

    for (const auto& c : cases)
    {
        // A new slider per case keeps one case's clamped window from affecting the next.
        XYSlider slider;
        setUp (slider, c.rangeEnd, 100, c.width, c.centre);
        EXPECT_EQ (slider.getVisibleWidth(), c.expectedWidth) << "width " << c.width << " on 0.." << c.rangeEnd;
        EXPECT_EQ (slider.getVisibleCentre(), c.expectedCentre) << "centre " << c.centre << " on 0.." << c.rangeEnd;
    }
}

TEST (XYSliderWindow, NewRangeClampsWidthAndCentre)
{
    XYSlider slider;
    setUp (slider, 10000.0, 100, 100, 5000);

    // Shrinking the range re-clamps the window already set: width 100 becomes 51, and centre 5000
    // is pulled down to 26.
    slider.setRange (0.0, 51.0);

    EXPECT_EQ (slider.getVisibleWidth(), 51);
    EXPECT_EQ (slider.getVisibleCentre(), 26);
    EXPECT_EQ (slider.getVisibleStart(), 1.0); // round(0.5)
    EXPECT_EQ (slider.getVisibleEnd(), 51.0);  // round(51.5) = 52, clamped
}

TEST (XYSliderMapping, OddWidthMapsTheFirstColumnBeforeTheRangeButStartStaysInside)
{
    XYSlider slider;
    // A 99-pixel overlay over 99 samples gives one sample per pixel. This isolates the rounding of
    // a half-sample start.
    setUp (slider, 99.0, 99, 1000, 49);
    ASSERT_EQ (slider.getVisibleWidth(), 99);
    ASSERT_EQ (slider.getVisibleCentre(), 49);

    // The first sample is round(49 - 49.5) = round(-0.5) = -1.
    EXPECT_EQ (slider.xToSample (0), -1);
    // xToSample (0) gives -1, but getVisibleStart is clamped to the range start.
    EXPECT_EQ (slider.getVisibleStart(), 0.0);
    EXPECT_EQ (slider.getVisibleEnd(), 99.0); // round(98.5) = 99
    EXPECT_EQ (slider.sampleToX (-1), 0);
}

struct MappingCase
{
    int pixelWidth, width, centre;
    int argument, expected;
};

// With width 200 and centre 100 the window starts at sample 0, so x = sample · 100 / 200. Sample
// 201 gives 100.5, which rounds to 101, one column past the 100-pixel view.
TEST (XYSliderMapping, RoundsHalvesAwayFromZero)
{
    // 2 samples per pixel from sample 0, then 0.5 samples per pixel from sample 0.
    const std::vector<MappingCase> toX {
        { 100, 200, 100, 1, 1 },    // 0.5 -> 1
        { 100, 200, 100, 5, 3 },    // 2.5 -> 3
        { 100, 200, 100, -1, -1 },  // -0.5 -> -1
        { 100, 200, 100, -5, -3 },  // -2.5 -> -3
        { 100, 200, 100, 100, 50 },
        { 100, 200, 100, 201, 101 }, // beyond the window, still mapped
    };

    for (const auto& c : toX)
    {
        XYSlider slider;
        setUp (slider, 100000.0, c.pixelWidth, c.width, c.centre);
        EXPECT_EQ (slider.sampleToX (c.argument), c.expected) << "sample " << c.argument;
    }

    // Width 50 over 100 pixels gives sample = start + x / 2. With centre 1025 the start is 1000,
    // so x 2 maps to 1001.
    const std::vector<MappingCase> toSample {
        { 100, 50, 25, 1, 1 },   // 0.5 -> 1
        { 100, 50, 25, 5, 3 },   // 2.5 -> 3
        { 100, 50, 25, 7, 4 },   // 3.5 -> 4
        { 100, 50, 1025, 2, 1001 },
        { 100, 200, 100, -3, -6 },
    };

    for (const auto& c : toSample)
    {
        XYSlider slider;
        setUp (slider, 100000.0, c.pixelWidth, c.width, c.centre);
        EXPECT_EQ (slider.xToSample (c.argument), c.expected) << "x " << c.argument;
    }
}

TEST (XYSliderMapping, VisibleStartAndEndNeverLeaveTheRange)
{
    // Every width, including 0 and widths above the range, is combined with every centre,
    // including centres far outside 0..99.
    for (int width : { 0, 1, 2, 7, 98, 99, 100, 1000 })
    {
        for (int centre : { -1000, 0, 1, 49, 50, 99, 1000 })
        {
            XYSlider slider;
            setUp (slider, 99.0, 50, width, centre);
            EXPECT_GE (slider.getVisibleStart(), 0.0) << width << " " << centre;
            EXPECT_LE (slider.getVisibleEnd(), 99.0) << width << " " << centre;
            EXPECT_LE (slider.getVisibleStart(), slider.getVisibleEnd()) << width << " " << centre;
        }
    }
}

TEST (XYSliderMapping, EmptyWindowMapsEverySampleOffTheView)
{
    XYSlider slider;
    // No range, width or centre is set here, so the window keeps its empty defaults.
    slider.setBounds (0, 0, 300, 100);

    for (int sample : { -1, 0, 1, 1000 })
        EXPECT_FALSE (slider.getLocalBounds().contains (slider.sampleToX (sample), 0)) << sample;
}

TEST (XYSliderMapping, FarSamplesWhenZoomedInStayOnTheirSide)
{
    // 1000 pixels over 2 samples: sample 5e7 lies 2.5e10 pixels to the right, more than an
    // int holds; it must still come out far to the right (and the start far to the left),
    // and leave room for an owner's arithmetic on two positions.
    XYSlider slider;
    // Zoomed in to 2 samples over 1000 pixels, each sample spans 500 pixels.
    setUp (slider, 100000000.0, 1000, 2, 50000000);

    const int right = slider.sampleToX (99999999);
    const int left = slider.sampleToX (0);

    EXPECT_GT (right, 1000);
    EXPECT_LT (left, 0);
    // farOutsideX bounds the result in both directions, so a far-off sample never overflows into a
    // position on the wrong side of the view.
    EXPECT_LE (right, XYSlider::farOutsideX);
    EXPECT_GE (left, -XYSlider::farOutsideX);
    // The centre sample maps to the middle of the 1000-pixel view.
    EXPECT_EQ (slider.sampleToX (50000000), 500);
}

struct DragCase
{
    const char* name;
    double rangeEnd;
    int pixelWidth, width, centre;
    juce::Point<int> down, to;
    int expectedWidth, expectedCentre;
};

TEST (XYSliderDrag, ZoomsAndPansFromTheMouseDownState)
{
    // At 200 pixels for 1000 samples there are 5 samples per pixel. Dragging 50 pixels right moves
    // the centre 250 samples earlier, from 5000 to 4750. In the zoom rows the sample under the
    // down x, 4750, stays put: width 2828 with centre 5457 starts at 4043, and 50 pixels at 14.14
    // samples per pixel adds 707. In "zoom and pan together", 20 pixels of pan at that new scale
    // pull the centre back about 283, from 5457 to 5174.
    const std::vector<DragCase> cases {
        { "pan right shows earlier samples", 100000.0, 200, 1000, 5000, { 100, 50 }, { 150, 50 }, 1000, 4750 },
        { "pan left shows later samples", 100000.0, 200, 1000, 5000, { 100, 50 }, { 40, 50 }, 1000, 5300 },
        { "pan rounds 4997.5 away from zero", 100000.0, 400, 1000, 5000, { 100, 50 }, { 101, 50 }, 1000, 4998 },
        { "pan rounds 5002.5 away from zero", 100000.0, 400, 1000, 5000, { 100, 50 }, { 99, 50 }, 1000, 5003 },
        { "up zooms out around the anchor", 100000.0, 200, 1000, 5000, { 50, 100 }, { 50, 0 }, 2828, 5457 },
        { "down zooms in around the anchor", 100000.0, 200, 1000, 5000, { 50, 100 }, { 50, 200 }, 352, 4838 },
        { "zoom and pan together", 100000.0, 200, 1000, 5000, { 50, 100 }, { 70, 0 }, 2828, 5174 },
        { "the centre takes the width before it is made even", 100000.0, 200, 1000, 5000, { 10, 100 }, { 175, 0 }, 2828, 3489 },
        { "... also when zooming alone", 100000.0, 200, 1000, 5000, { 10, 100 }, { 0, 3 }, 2740, 5921 },
        { "far up stops at the odd range end made even", 10001.0, 200, 1000, 5000, { 50, 100 }, { 50, -5000 }, 10000, 5001 },
        { "far down reaches width 0", 100000.0, 200, 1000, 5000, { 50, 100 }, { 50, 5000 }, 0, 4750 },
    };

    for (const auto& c : cases)
    {
        XYSlider slider;
        setUp (slider, c.rangeEnd, c.pixelWidth, c.width, c.centre);
        int changes = 0;
        // Counts onChange calls, which the test expects to be exactly one per drag.
        slider.onChange = [&] { ++changes; };

        slider.mouseDown (makeMouseEvent (slider, c.down, c.down));
        // The drag event carries the original down position, which the slider measures the drag
        // against.
        slider.mouseDrag (makeMouseEvent (slider, c.to, c.down));

        EXPECT_EQ (slider.getVisibleWidth(), c.expectedWidth) << c.name;
        EXPECT_EQ (slider.getVisibleCentre(), c.expectedCentre) << c.name;
        EXPECT_EQ (changes, 1) << c.name;
    }
}

TEST (XYSliderDrag, AnchorSampleStaysUnderTheMouseDownPoint)
{
    XYSlider slider;
    setUp (slider, 100000.0, 200, 1000, 5000);
    const juce::Point<int> down (50, 100);
    // Samples under x 50 are read before the drag. After each zoom-only drag the same column
    // should show the same sample, within one of rounding.
    const int anchor = slider.xToSample (down.x);

    slider.mouseDown (makeMouseEvent (slider, down, down));

    // Rows 0 and 40 zoom out, and rows 150 and 180 zoom in, relative to the down row 100.
    for (int y : { 0, 40, 150, 180 })
    {
        slider.mouseDrag (makeMouseEvent (slider, { down.x, y }, down));
        EXPECT_NEAR (slider.xToSample (down.x), anchor, 1) << "y " << y;
    }
}

TEST (XYSliderDrag, EachStepStartsFromTheMouseDown)
{
    XYSlider stepped, direct;
    setUp (stepped, 100000.0, 200, 1000, 5000);
    setUp (direct, 100000.0, 200, 1000, 5000);
    const juce::Point<int> down (60, 80);

    stepped.mouseDown (makeMouseEvent (stepped, down, down));

    // Four intermediate drags follow one mouse-down. Each is measured from the mouse-down window,
    // not from the previous drag, so only the last one decides the result.
    for (const auto& to : { juce::Point<int> (65, 70), juce::Point<int> (90, 20), juce::Point<int> (20, 150),
                            juce::Point<int> (33, 41) })
        stepped.mouseDrag (makeMouseEvent (stepped, to, down));

    // A single drag straight to the final point must give the same window as the stepped drags.
    direct.mouseDown (makeMouseEvent (direct, down, down));
    direct.mouseDrag (makeMouseEvent (direct, { 33, 41 }, down));

    EXPECT_EQ (stepped.getVisibleWidth(), direct.getVisibleWidth());
    EXPECT_EQ (stepped.getVisibleCentre(), direct.getVisibleCentre());
}

TEST (XYSliderDrag, EmptyWindowStaysEmptyAndGoesToTheRangeStart)
{
    XYSlider slider;
    setUp (slider, 100000.0, 200, 1000, 5000);
    int changes = 0;
    slider.onChange = [&] { ++changes; };

    // Zoomed in to nothing ...
    slider.mouseDown (makeMouseEvent (slider, { 50, 100 }, { 50, 100 }));
    // A 4900-pixel drop shrinks the width to 0, as in the "far down" drag case.
    slider.mouseDrag (makeMouseEvent (slider, { 50, 5000 }, { 50, 100 }));
    ASSERT_EQ (slider.getVisibleWidth(), 0);

    // ... no further drag brings the window back, in any direction.
    for (const auto& to : { juce::Point<int> (10, -3000), juce::Point<int> (190, 0), juce::Point<int> (100, 100) })
    {
        // Each iteration starts a fresh mouse-down from the empty window, so the drag is measured
        // from width 0.
        slider.mouseDown (makeMouseEvent (slider, { 100, 100 }, { 100, 100 }));
        slider.mouseDrag (makeMouseEvent (slider, to, { 100, 100 }));
        EXPECT_EQ (slider.getVisibleWidth(), 0);
        // The first of these drags moves the centre from 4750 to the range start 0, and later
        // drags leave it there.
        EXPECT_EQ (slider.getVisibleCentre(), 0);
    }

    // 4 is the first drag plus three more. onChange fires for every drag, even when the width and
    // centre come out as they were.
    EXPECT_EQ (changes, 4);

    // The owner can set a width again.
    slider.setVisibleWidth (400);
    EXPECT_EQ (slider.getVisibleWidth(), 400);
    // Centre 0 is clamped up to half the new width, so 400 / 2 gives 200.
    EXPECT_EQ (slider.getVisibleCentre(), 200);
}

TEST (XYSliderDrag, DoubleClickIsPassedOn)
{
    XYSlider slider;
    setUp (slider, 1000.0, 200, 100, 500);
    juce::Point<float> clickedAt;
    int clicks = 0;
    // The handler records the call count and the event's down position, so the test can check both
    // the call and the point.
    slider.onDoubleClick = [&] (const juce::MouseEvent& e)
    {
        ++clicks;
        clickedAt = e.mouseDownPosition;
    };

    slider.mouseDoubleClick (makeMouseEvent (slider, { 42, 17 }, { 42, 17 }, 2));

    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (clickedAt, juce::Point<float> (42.0f, 17.0f));
    // A double-click passes the event on without changing the window.
    EXPECT_EQ (slider.getVisibleWidth(), 100);
    EXPECT_EQ (slider.getVisibleCentre(), 500);
}

TEST (XYSliderDrag, PaintsNothing)
{
    XYSlider slider;
    setUp (slider, 1000.0, 40, 100, 500);
    // A 40×100 image is filled red before painting. Any pixel the slider drew would change from
    // red.
    juce::Image image (juce::Image::ARGB, 40, 100, true);

    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::red);
        slider.paintEntireComponent (g, false);
    }

    // Pixels are sampled on a 7 by 9 grid instead of checking every pixel.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 40; x += 7)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;
}
