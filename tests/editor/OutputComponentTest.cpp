/*
 * Exercises OutputComponent, which draws a result waveform and an analysed region under envelope
 * editors that share one plot and one zoom overlay. OutputFixture owns the buffers, envelopes and
 * enable flags and hands their addresses to setContent, so the view edits the fixture's envelopes
 * in place; those members must therefore stay alive while the view uses them. The cases cover the
 * child order and layout, how each editor maps envelope values to display positions, tooltips and
 * grid lines, and when setContent keeps or resets the zoom. They also cover the static
 * makeWaveformPath on its own, painted pixels, and mouse edits, which are counted through
 * onEnvelopeEdited.
 */
#include "editor/OutputComponent.h"

#include "extraction/LevelScale.h"

#include "PaintTestHelpers.h"
#include "RepaintRecorder.h"
#include "ViewTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using paint_test::argbAt;

namespace
{
// An output view 404 by 200 pixels (handles of 10, so the plot is (0, 5, 404, 191) and its
// middle row is 100) over a mono result of 1001 samples: the window shows 0..1000.
struct OutputFixture
{
    explicit OutputFixture (int length = 1001, Theme themeToUse = {})
        : theme (themeToUse), view (theme)
    {
        // With handles of 10, a height of 200 leaves the plot (0, 5, 404, 191): the bottom row 195
        // is position 0 and the top row 5 is position 1, 190 rows apart. The 1000 visible samples
        // span 404 columns, so sample 100 is column 40 and sample 500 is column 202.
        view.setSize (404, 200);
        setResult (length);
        // Counts every edit report from any editor.
        view.onEnvelopeEdited = [this] { ++edits; };
    }

    // The buffers are resized and zeroed, and every envelope gets one breakpoint of value 0.5 in
    // the middle of the result. Pitch is set with -1.0 where the others use 0.0, matching its
    // -1..1 display range.
    void setResult (int length)
    {
        output.setSize (1, length);
        output.clear();
        analysed.setSize (1, length);
        analysed.clear();

        for (size_t i = 0; i < envelopes.size(); ++i)
            envelopes[i].set (length, i == OutputComponent::pitchEditor ? -1.0 : 0.0, 1.0, { { length / 2, 0.5, 0.0 } });
    }

    // The selection is compared with the one from the previous call to decide whether the zoom is
    // kept.
    void setContent (int selectionStart = 10, int selectionEnd = 20)
    {
        // The six envelope and flag pairs go in editor index order, each envelope passed by
        // address.
        view.setContent (&output, &analysed, &envelopes[0], enabled[0], &envelopes[1], enabled[1], &envelopes[2], enabled[2],
                         &envelopes[3], enabled[3], &envelopes[4], enabled[4], &envelopes[5], enabled[5], selectionStart,
                         selectionEnd);
    }

    EnvelopeComponent& editor (int index) { return view.getEnvelopeComponent (index); }
    // Dereferences the breakpoint directly, so callers pass an index that exists.
    BreakpointComponent& handle (int editorIndex, int index) { return *editor (editorIndex).getBreakpoint (index); }

    Theme theme;
    OutputComponent view;
    juce::AudioBuffer<float> output, analysed;
    // Indexed by the editor constants, such as OutputComponent::mixEditor.
    std::array<Envelope, OutputComponent::numEditors> envelopes;
    // All editors are on unless a case changes these flags before calling setContent.
    std::array<bool, OutputComponent::numEditors> enabled { true, true, true, true, true, true };
    int edits = 0;
};

// Collects the first point of each path element; for the moves and lines of a waveform path, these
// are the vertices in order.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);

    while (it.next())
        points.emplace_back (it.x1, it.y1);

    return points;
}

// A one-channel buffer holding the listed samples in order.
juce::AudioBuffer<float> bufferOf (std::initializer_list<float> samples)
{
    juce::AudioBuffer<float> buffer (1, static_cast<int> (samples.size()));
    int i = 0;

    for (float s : samples)
        buffer.setSample (0, i++, s);

    return buffer;
}
}

//==============================================================================
TEST (OutputComponent, BuildsFiveVisibleEditorsOverTheOverlayAndKeepsPitchHidden)
{
    Theme theme;
    OutputComponent view (theme);

    // The overlay plus five editors; the pitch editor is not added.
    ASSERT_EQ (view.getNumChildComponents(), 6);
    // The overlay is the first child, so it lies beneath the editors.
    EXPECT_EQ (view.getChildComponent (0), &view.getZoomSlider());

    const int shown[] = { OutputComponent::mixEditor, OutputComponent::sensitivityEditor, OutputComponent::noiseEditor,
                          OutputComponent::tonalEditor, OutputComponent::amplitudeEditor };

    // The five shown editors follow in this order, which is also their stacking order.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (view.getChildComponent (i + 1), &view.getEnvelopeComponent (shown[i])) << i;

    EXPECT_EQ (view.getEnvelopeComponent (OutputComponent::pitchEditor).getParentComponent(), nullptr);

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        // Before any content every editor is off, and only the mix editor is selected.
        EXPECT_FALSE (view.getEnvelopeComponent (i).isEnabled()) << i;
        EXPECT_EQ (view.getEnvelopeComponent (i).isSelected(), i == OutputComponent::mixEditor) << i;
    }

    EXPECT_EQ (&view.getSelectedEnvelopeComponent(), &view.getEnvelopeComponent (OutputComponent::mixEditor));
}

TEST (OutputComponent, LayoutSharesOneEvenHeightPlot)
{
    Theme theme;
    OutputComponent view (theme);
    // An odd height of 201: the overlay takes 200, the even part.
    view.setSize (404, 201);

    EXPECT_EQ (view.getZoomSlider().getBounds(), juce::Rectangle<int> (0, 0, 404, 200));
    // The plot leaves 5 rows above and below for the handles: 5 + 191 = 196.
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<int> (0, 5, 404, 191));

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        auto& editor = view.getEnvelopeComponent (i);
        // Every editor covers the overlay's area and uses the same plot, so their rows match.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 404, 200)) << i;
        EXPECT_EQ (editor.getPlotArea(), view.getPlotArea()) << i;
    }

    // Handles made afterwards: the grid unit plus one; circles for pitch and amplitude.
    Envelope envelope;
    envelope.set (100, -1.0, 1.0, { { 50, 0.5, 0.0 } });
    juce::AudioBuffer<float> result (1, 100);
    result.clear();
    // The same envelope is given to all six editors, only so that each has a handle.
    view.setContent (&result, &result, &envelope, true, &envelope, true, &envelope, true, &envelope, true, &envelope, true,
                     &envelope, true, 0, 0);

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        auto* handle = view.getEnvelopeComponent (i).getBreakpoint (0);
        ASSERT_NE (handle, nullptr) << i;
        EXPECT_EQ (handle->getWidth(), 10) << i;
        // isCircular is compared as nonzero.
        EXPECT_EQ (handle->isCircular() != 0, i == OutputComponent::pitchEditor || i == OutputComponent::amplitudeEditor) << i;
    }
}

//==============================================================================
TEST (OutputComponentMeaning, BreakpointTextsShowTheDisplayedAmount)
{
    struct Case
    {
        int editor;
        double value;
        const char* text;
    };

    // Each text shows the displayed amount rather than the stored value. Mix 0.25 shows 50.0%
    // because its position is the square root. Noise and tonal show 1 - value, so 0.25 shows
    // 75.0%. Pitch shows (value + 1) / 2, so 0 shows 50.0%. Amplitude is shown in dB, with 0.5 as
    // -12.0 dB and 0 as -100.0 dB.
    const std::vector<Case> cases {
        { OutputComponent::noiseEditor, 0.25, "75.0% noise" },
        { OutputComponent::noiseEditor, 0.0, "100.0% noise" },
        { OutputComponent::mixEditor, 0.25, "50.0% recover" },
        { OutputComponent::mixEditor, 1.0, "100.0% recover" },
        { OutputComponent::mixEditor, 0.0, "0.0% recover" },
        { OutputComponent::sensitivityEditor, 0.5, "50.0% sensitivity" },
        { OutputComponent::sensitivityEditor, 0.123, "12.3% sensitivity" },
        { OutputComponent::tonalEditor, 0.9, "10.0% tonality" },
        { OutputComponent::pitchEditor, 0.0, "50.0% pitch" },
        { OutputComponent::pitchEditor, -1.0, "0.0% pitch" },
        { OutputComponent::amplitudeEditor, 0.5, "-12.0 dB amplitude" },
        { OutputComponent::amplitudeEditor, 0.0, "-100.0 dB amplitude" },
        { OutputComponent::amplitudeEditor, 1.0, "6.0 dB amplitude" },
        { OutputComponent::amplitudeEditor, 0.1, "-48.0 dB amplitude" },
    };

    for (const auto& c : cases)
    {
        OutputFixture f;
        // A fresh fixture per case, with the one breakpoint at sample 300.
        f.envelopes[(size_t) c.editor].set (1001, c.editor == OutputComponent::pitchEditor ? -1.0 : 0.0, 1.0,
                                            { { 300, c.value, 0.0 } });
        f.setContent();

        // The texts are the handles' tooltips.
        EXPECT_EQ (f.handle (c.editor, 0).getTooltip(), c.text) << c.editor << " " << c.value;
    }
}

TEST (OutputComponentMeaning, ValuesMapToDisplayPositionsAndBack)
{
    struct Case
    {
        int editor;
        double value, position;
    };

    // Mix takes the square root of the value (0.25 gives 0.5). Noise and tonal invert it (0.25
    // gives 0.75). Pitch maps -1..1 onto 0..1 (0.5 gives 0.75). Sensitivity and amplitude pass it
    // unchanged. getValueAt must give the value back.
    const std::vector<Case> cases {
        { OutputComponent::mixEditor, 0.25, 0.5 },
        { OutputComponent::mixEditor, 1.0, 1.0 },
        { OutputComponent::mixEditor, 0.0, 0.0 },
        { OutputComponent::sensitivityEditor, 0.3, 0.3 },
        { OutputComponent::noiseEditor, 0.0, 1.0 },
        { OutputComponent::noiseEditor, 0.25, 0.75 },
        { OutputComponent::tonalEditor, 1.0, 0.0 },
        { OutputComponent::pitchEditor, -1.0, 0.0 },
        { OutputComponent::pitchEditor, 0.5, 0.75 },
        { OutputComponent::amplitudeEditor, 0.4, 0.4 },
    };

    OutputFixture f;
    f.setContent();

    for (const auto& c : cases)
    {
        auto& editor = f.editor (c.editor);
        // EXPECT_DOUBLE_EQ allows for rounding in the square-root round trip.
        EXPECT_DOUBLE_EQ (editor.getDisplayPosition (c.value), c.position) << c.editor << " " << c.value;
        EXPECT_DOUBLE_EQ (editor.getValueAt (c.position), c.value) << c.editor << " " << c.position;
    }
}

TEST (OutputComponentMeaning, GridLinesAndTheirTolerances)
{
    struct Case
    {
        int editor;
        std::vector<GridLine> lines;
    };

    // Grid lines are given as envelope values, not positions: mix's 50% line is the value 0.25.
    // Its 0% line has a narrower tolerance of 0.002.
    const std::vector<Case> cases {
        { OutputComponent::mixEditor, { { 1.0, 0.01, "100%" }, { 0.25, 0.01, "50%" }, { 0.0, 0.002, "0%" } } },
        { OutputComponent::sensitivityEditor, { { 1.0, 0.01, "100%" }, { 0.5, 0.01, "50%" }, { 0.0, 0.01, "0%" } } },
        { OutputComponent::noiseEditor, { { 0.0, 0.01, "100%" }, { 0.5, 0.01, "50%" }, { 1.0, 0.01, "0%" } } },
        { OutputComponent::tonalEditor, { { 0.0, 0.01, "100%" }, { 0.5, 0.01, "50%" }, { 1.0, 0.01, "0%" } } },
        { OutputComponent::pitchEditor, { { 1.0, 0.01, "+1" }, { 0.0, 0.01, "0." }, { -1.0, 0.01, "-1" } } },
        // The level scale's single-precision positions of +6, 0, -6, -12, -36 and -100 dB.
        { OutputComponent::amplitudeEditor,
          { { 1.0, 0.01, "+6.0 dB" },
            { 0.8333333730697632, 0.01, "0.0 dB" },
            { 0.6666666865348816, 0.01, "-6.0 dB" },
            { 0.5, 0.01, "-12. dB" },
            { 0.23333334922790527, 0.01, "-36. dB" },
            { 0.0, 0.01, "-inf dB" } } },
    };

    OutputFixture f;
    f.setContent();

    for (const auto& c : cases)
    {
        const auto& lines = f.editor (c.editor).getGridLines();
        ASSERT_EQ (lines.size(), c.lines.size()) << c.editor;
        // Snapping is on in every editor.
        EXPECT_TRUE (f.editor (c.editor).isSnapEnabled()) << c.editor;

        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (lines[i].value, c.lines[i].value) << c.editor << " line " << i;
            EXPECT_EQ (lines[i].tolerance, c.lines[i].tolerance) << c.editor << " line " << i;
            EXPECT_EQ (lines[i].label, c.lines[i].label) << c.editor << " line " << i;
        }
    }
}

//==============================================================================
TEST (OutputComponentContent, NewSelectionShowsTheWholeResultAndTheSameSelectionKeepsTheZoom)
{
    OutputFixture f;
    auto& overlay = f.view.getZoomSlider();

    // Any first selection shows the whole result, 1000 samples from 0.
    f.setContent (10, 20);
    EXPECT_EQ (overlay.getVisibleWidth(), 1000);
    EXPECT_EQ (overlay.getVisibleStart(), 0.0);
    EXPECT_EQ (overlay.getVisibleEnd(), 1000.0);

    // Zoomed in, then a new result from the same selection (an envelope or gain edit).
    overlay.setVisibleWidth (200);
    // Width 200 centred on 600 gives the window 500..700.
    overlay.setVisibleCentre (600);
    // The same selection as before, so the zoom stays.
    f.setContent (10, 20);
    EXPECT_EQ (overlay.getVisibleWidth(), 200);
    EXPECT_EQ (overlay.getVisibleStart(), 500.0);

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        // Every editor's window follows the overlay.
        EXPECT_EQ (f.editor (i).getVisibleStart(), 500.0) << i;
        EXPECT_EQ (f.editor (i).getVisibleEnd(), 700.0) << i;
    }

    struct Case
    {
        const char* name;
        int start, end;
    };

    // Any change of start or end resets the window to the whole result, and the editors with it.
    for (const auto& c : std::vector<Case> { { "start moved", 11, 20 }, { "end moved", 11, 25 }, { "both moved", 40, 90 } })
    {
        // Narrowed again before each call, so that a reset shows.
        overlay.setVisibleWidth (200);
        f.setContent (c.start, c.end);
        EXPECT_EQ (overlay.getVisibleWidth(), 1000) << c.name;
        EXPECT_EQ (f.editor (OutputComponent::mixEditor).getVisibleEnd(), 1000.0) << c.name;
    }

    // A window zoomed to nothing is reset even for the same selection.
    overlay.setVisibleWidth (0);
    f.setContent (40, 90);
    // Width 0 shows nothing, so even the same selection 40..90 brings the whole window back.
    EXPECT_EQ (overlay.getVisibleWidth(), 1000);
}

TEST (OutputComponentContent, ContentEnablesTheEditorsByTheirFlagsAndReportsEdits)
{
    OutputFixture f;
    f.enabled = { true, false, true, false, true, false };
    f.setContent();

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        // Each editor's enabled state follows its flag. Each keeps the fixture's envelope by
        // address and has one handle for its one breakpoint.
        EXPECT_EQ (f.editor (i).isEnabled(), f.enabled[(size_t) i]) << i;
        EXPECT_EQ (f.editor (i).getEnvelope(), &f.envelopes[(size_t) i]) << i;
        EXPECT_EQ (f.editor (i).getNumBreakpoints(), 1) << i;
    }

    // Each setter switches one editor by name, regardless of the flags passed to setContent.
    f.view.setSensitivityEnvelopeEnabled (true);
    f.view.setMixEnvelopeEnabled (false);
    f.view.setTonalEnvelopeEnabled (true);
    f.view.setAmplitudeEnvelopeEnabled (true);
    f.view.setNoiseEnvelopeEnabled (false);
    f.view.setPitchEnvelopeEnabled (false);
    EXPECT_TRUE (f.editor (OutputComponent::sensitivityEditor).isEnabled());
    EXPECT_FALSE (f.editor (OutputComponent::mixEditor).isEnabled());
    EXPECT_TRUE (f.editor (OutputComponent::tonalEditor).isEnabled());
    EXPECT_TRUE (f.editor (OutputComponent::amplitudeEditor).isEnabled());
    EXPECT_FALSE (f.editor (OutputComponent::noiseEditor).isEnabled());
    EXPECT_FALSE (f.editor (OutputComponent::pitchEditor).isEnabled());

    // Every editor reports through the one callback.
    for (int i = 0; i < OutputComponent::numEditors; ++i)
        f.editor (i).addPoint ({ 100, 100 });

    // One report per editor, the hidden pitch editor included.
    EXPECT_EQ (f.edits, OutputComponent::numEditors);

    // Without a callback an edit is still safe.
    f.view.onEnvelopeEdited = nullptr;
    EXPECT_NO_THROW (f.editor (OutputComponent::mixEditor).addPoint ({ 50, 50 }));
}

TEST (OutputComponentContent, OneAndTwoSampleResultsGiveTheRangeZeroToOne)
{
    struct Case
    {
        int length;
        int expectedWidth; // the whole result, made even: one sample shows an empty window
        int lastDragged;   // where a drag to the right ends up
    };

    // Length 2 shows width 1 (the range 0..1); length 1 shows width 0.
    for (const auto& c : std::vector<Case> { { 2, 1, 1 }, { 1, 0, 0 } })
    {
        OutputFixture f (c.length);
        f.setContent();
        auto& overlay = f.view.getZoomSlider();
        EXPECT_EQ (overlay.getVisibleWidth(), c.expectedWidth) << c.length;

        // Zoomed out as far as the range 0..1 allows: the window spans both ends, wider
        // than the table of a one-sample result.
        overlay.setVisibleWidth (1000);
        // Calls the overlay's change callback directly so that the editors take the new width.
        overlay.onChange();
        // The request for 1000 is held at 1 (the range 0..1), even for a one-sample result whose
        // table has only index 0.
        EXPECT_EQ (overlay.getVisibleWidth(), 1) << c.length;
        EXPECT_EQ (overlay.getVisibleStart(), 0.0) << c.length;
        EXPECT_EQ (overlay.getVisibleEnd(), 1.0) << c.length;

        // No drag can ask for a position outside the envelopes' tables.
        for (int i = 0; i < OutputComponent::numEditors; ++i)
        {
            auto& editor = f.editor (i);
            ASSERT_EQ (editor.getNumBreakpoints(), 1) << c.length;
            auto& handle = *editor.getBreakpoint (0);
            EXPECT_TRUE (handle.isVisible()) << c.length << " editor " << i;
            auto& segment = f.envelopes[(size_t) i].segments[0];

            // Dragged far right to column 400, the breakpoint stops at the table's last index: 1
            // for length 2, 0 for length 1.
            handle.setCentrePosition (400, 100);
            EXPECT_NO_THROW (handle.onMoved()) << c.length << " editor " << i;
            EXPECT_EQ (segment.x, c.lastDragged) << c.length << " editor " << i;

            // Dragged to column 0, the breakpoint goes to sample 0.
            handle.setCentrePosition (0, 100);
            EXPECT_NO_THROW (handle.onMoved()) << c.length << " editor " << i;
            EXPECT_EQ (segment.x, 0) << c.length << " editor " << i;
            // The value table keeps one entry per result sample.
            EXPECT_EQ (f.envelopes[(size_t) i].values.size(), (size_t) c.length) << c.length;
        }
    }
}

TEST (OutputComponentContent, OneSampleResultInAnEmptyWindowTakesNoPoints)
{
    OutputFixture f (1);
    f.setContent();
    // The one-sample result gives the empty window of width 0.
    ASSERT_EQ (f.view.getZoomSlider().getVisibleWidth(), 0);

    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);

    // With no visible samples, the mix handle is hidden.
    EXPECT_FALSE (f.handle (OutputComponent::mixEditor, 0).isVisible());
    // A double click inside the plot of that window adds no breakpoint and reports no edit.
    mouse.doubleClick (f.view, { 300, 100 });

    EXPECT_EQ (f.envelopes[OutputComponent::mixEditor].segments.size(), 1u);
    EXPECT_EQ (f.edits, 0);
}

//==============================================================================
TEST (OutputComponentWaveform, ColumnsAtOneSampleOrLessAddPointsOnlyWhereTheValueChanges)
{
    // 10 samples over 20 columns (width 24): half a sample per column.
    {
        const auto constant = bufferOf ({ 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f });
        // The arguments are buffer, channel, first sample, visible width in samples, then top,
        // width and height in pixels. A width of 24 gives 20 columns. Height 104 gives a middle
        // row of 52 and a scale of 50, half the height less 2.
        const auto points = pointsOf (OutputComponent::makeWaveformPath (constant, 0, 0, 10, 0, 24, 104));
        ASSERT_EQ (points.size(), 3u) << "the start, the first column and the last";
        // The start point is at x 0, on the row of the first sample: 52 - 0.3 × 50 = 37.
        EXPECT_EQ (points[0], juce::Point<float> (0.0f, 52.0f - 0.3f * 50.0f));
        EXPECT_EQ (points[1].x, 0.0f);
        EXPECT_EQ (points[2].x, 19.0f);
    }

    {
        const auto step = bufferOf ({ 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f });
        const auto points = pointsOf (OutputComponent::makeWaveformPath (step, 0, 0, 10, 0, 24, 104));
        ASSERT_EQ (points.size(), 4u);
        // Each sample spans two columns, so the change at sample 5 adds a point at column 10, at
        // row 52 + 0.2 × 50 = 62.
        EXPECT_EQ (points[2].x, 10.0f);
        EXPECT_FLOAT_EQ (points[2].y, 52.0f + 0.2f * 50.0f);
    }

    {
        // A first column of exactly 0 adds no point there.
        const auto quiet = bufferOf ({ 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        const auto points = pointsOf (OutputComponent::makeWaveformPath (quiet, 0, 0, 10, 0, 24, 104));
        ASSERT_EQ (points.size(), 3u);
        // The first non-zero sample, sample 4, is column 8.
        EXPECT_EQ (points[1].x, 8.0f);
        EXPECT_EQ (points[2].x, 19.0f);
    }

    {
        // An odd height: the point rows use the exact half height, the start its integer half.
        const auto constant = bufferOf ({ 0.5f, 0.5f, 0.5f, 0.5f });
        // Top 10, width 12 (8 columns) and an odd height of 105.
        const auto points = pointsOf (OutputComponent::makeWaveformPath (constant, 0, 0, 4, 10, 12, 105));
        ASSERT_EQ (points.size(), 3u);
        // The start uses 10 + 105 / 2 in integers, which is 62, while the column points use 62.5;
        // the scale is 50.5.
        EXPECT_FLOAT_EQ (points[0].y, 62.0f - 0.5f * 50.5f);
        EXPECT_FLOAT_EQ (points[1].y, 62.5f - 0.5f * 50.5f);
    }
}

TEST (OutputComponentWaveform, WiderColumnsDrawBothExtremesWithTheLaterOnTheRight)
{
    // 100 samples over 20 columns: five per column.
    juce::AudioBuffer<float> buffer (1, 100);
    buffer.clear();
    buffer.setSample (0, 1, 0.5f);   // column 0: the maximum, then the minimum
    buffer.setSample (0, 3, -0.5f);
    buffer.setSample (0, 6, -0.25f); // column 1: the minimum, then the maximum
    buffer.setSample (0, 8, 0.75f);

    const auto points = pointsOf (OutputComponent::makeWaveformPath (buffer, 0, 0, 100, 0, 24, 104));
    // One start point plus two per column: 1 + 2 × 20 = 41.
    ASSERT_EQ (points.size(), 41u);

    // A wider column draws its two extremes at x - 0.5 and x + 0.5, in the order the samples came.
    // Column 0 has its maximum at sample 1 before its minimum at sample 3, so +0.5 is drawn on the
    // left.
    EXPECT_EQ (points[1], juce::Point<float> (-0.5f, 52.0f - 0.5f * 50.0f));
    EXPECT_EQ (points[2], juce::Point<float> (0.5f, 52.0f + 0.5f * 50.0f));
    EXPECT_EQ (points[3], juce::Point<float> (0.5f, 52.0f + 0.25f * 50.0f));
    EXPECT_EQ (points[4], juce::Point<float> (1.5f, 52.0f - 0.75f * 50.0f));
    // Column 2 is silent, so both of its extremes lie on the middle row.
    EXPECT_EQ (points[5], juce::Point<float> (1.5f, 52.0f));
}

TEST (OutputComponentWaveform, ColumnsPastTheBufferAndNarrowViewsDrawNothingMore)
{
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();

    // A window of 40 samples over a buffer of 10: only the first five columns have samples.
    EXPECT_EQ (pointsOf (OutputComponent::makeWaveformPath (buffer, 0, 0, 40, 0, 24, 104)).size(), 11u);
    EXPECT_EQ (pointsOf (OutputComponent::makeWaveformPath (buffer, 1, 0, 40, 0, 24, 104)).size(), 11u);

    // The window starting at or past the end, or a missing channel: nothing.
    EXPECT_TRUE (OutputComponent::makeWaveformPath (buffer, 0, 10, 40, 0, 24, 104).isEmpty());
    // Channel 2 does not exist in a two-channel buffer.
    EXPECT_TRUE (OutputComponent::makeWaveformPath (buffer, 2, 0, 40, 0, 24, 104).isEmpty());

    // Four pixels or less: no columns, the start point alone.
    for (int width : { 4, 3, 0 })
        EXPECT_EQ (pointsOf (OutputComponent::makeWaveformPath (buffer, 0, 0, 40, 0, width, 104)).size(), 1u) << width;
}

// Huge and non-finite samples (a float file holding values near the largest float) give a path
// of finite coordinates only: a huge or infinite value is held a plot height beyond the plot on
// its own side, a NaN is drawn as silence, and the values in range keep their rows.
TEST (OutputComponentWaveform, HugeAndNonFiniteSamplesGiveFiniteRowsNearThePlot)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();

    struct Case
    {
        const char* name;
        int visibleWidth; // over 20 columns: 10 draws points, 100 draws column extremes
        std::initializer_list<float> samples;
    };

    const Case cases[] = {
        { "near the largest float", 100, { 3.4e38f, 0.5f, -3.4e38f, largest, -largest } },
        { "infinities", 100, { infinity, -infinity, 0.25f, -infinity, infinity } },
        { "NaN", 100, { nan, 0.5f, nan, -0.5f, nan } },
        { "one sample per column or less", 10, { 3.4e38f, -3.4e38f, infinity, 0.5f, -infinity, nan, largest } },
        { "a NaN first", 10, { nan, 3.4e38f } },
    };

    // Top 10 and height 104 give a middle row of 62 and a scale of 50.
    const int top = 10, height = 104;
    const float mid = 10.0f + 52.0f, scale = 50.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each sample repeated over a whole column, so that every value shows as a column's extreme.
        const int perSample = c.visibleWidth / 20 + 1;
        juce::AudioBuffer<float> buffer (1, static_cast<int> (c.samples.size()) * perSample);
        int i = 0;

        for (const float sample : c.samples)
            for (int k = 0; k < perSample; ++k)
                buffer.setSample (0, i++, sample);

        const auto points = pointsOf (OutputComponent::makeWaveformPath (buffer, 0, 0, c.visibleWidth, top, 24, height));
        ASSERT_GT (points.size(), 1u);

        bool above = false, below = false;

        for (const auto& point : points)
        {
            ASSERT_TRUE (std::isfinite (point.x) && std::isfinite (point.y)) << point.x << ", " << point.y;
            // Rows stay within one plot height above the top (10 - 104 = -94) and one plot height
            // below the bottom (114 + 104 = 218).
            EXPECT_GE (point.y, static_cast<float> (top - height));
            EXPECT_LE (point.y, static_cast<float> (top + 2 * height));
            // A point exactly on a limit row marks a clamped value on that side.
            above = above || point.y == static_cast<float> (top - height);
            below = below || point.y == static_cast<float> (top + 2 * height);
        }

        bool hasPositive = false, hasNegative = false;

        for (const float sample : c.samples)
        {
            // A NaN compares false both ways, so it counts on neither side; infinities do count.
            hasPositive = hasPositive || sample > 1.0f;
            hasNegative = hasNegative || sample < -1.0f;
        }

        // A limit row appears exactly when some sample lies beyond ±1 on that side.
        EXPECT_EQ (above, hasPositive);
        EXPECT_EQ (below, hasNegative);

        // A value in range keeps its row, and a NaN lies on the middle row.
        const auto hasRow = [&points] (float row)
        {
            return std::any_of (points.begin(), points.end(), [row] (const auto& p) { return p.y == row; });
        };

        for (const float sample : c.samples)
        {
            if (std::isnan (sample))
            {
                // NaN is drawn on the middle row, 62.
                EXPECT_TRUE (hasRow (mid));
            }
            else if (std::abs (sample) <= 1.0f)
            {
                // Compared with exact float equality: an in-range value keeps its unclamped row.
                EXPECT_TRUE (hasRow (mid - sample * scale)) << sample;
            }
        }
    }
}

//==============================================================================
namespace
{
bool isNear (juce::Colour pixel, juce::uint32 rgb, int tolerance = 3)
{
    // The reference colour gets full alpha. Only the red, green and blue channels are compared
    // within the tolerance, and the pixel's alpha is ignored.
    const juce::Colour colour (rgb | 0xff000000u);
    return std::abs (pixel.getRed() - colour.getRed()) <= tolerance && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
           && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance;
}

// The result is 0 but for samples 400..599, where it is 0.5 and the analysed region -0.5:
// columns 160..239 of the 400 drawn. Mix handles (squares) at columns 40 and 121 on the
// bottom row, an amplitude handle (a circle) at column 242, row 43; the sensitivity
// editor is off.
struct KnownResult : OutputFixture
{
    KnownResult()
    {
        for (int i = 400; i < 600; ++i)
        {
            output.setSample (0, i, 0.5f);
            analysed.setSample (0, i, -0.5f);
        }

        // Two mix breakpoints of value 0 at samples 100 and 300, which are columns 40 and 121 on
        // the bottom row 195.
        envelopes[OutputComponent::mixEditor].set (1001, 0.0, 1.0, { { 100, 0.0, 0.0 }, { 300, 0.0, 0.0 } });
        envelopes[OutputComponent::sensitivityEditor].set (1001, 0.0, 1.0, { { 800, 0.3, 0.0 } });
        // Amplitude 0.8 at sample 600 is column 242, row 195 - 0.8 × 190 = 43.
        envelopes[OutputComponent::amplitudeEditor].set (1001, 0.0, 1.0, { { 600, 0.8, 0.0 } });
        // Only mix and amplitude are on; mix stays selected.
        enabled = { true, false, false, false, false, true };
        setContent();
    }
};

// A reference image of one right-aligned label in the dimmed label colour, in the box at (332,
// -4), 63 by 18, where the top grid line's label is compared.
juce::Image labels (const Theme& theme, const juce::String& text)
{
    return paint_test::paintInto (404, 200, [&] (juce::Graphics& g)
    {
        g.setColour (theme.fontDim1Color.withAlpha (static_cast<juce::uint8> (0x99)));
        g.drawText (text, 332, -4, 63, 18, juce::Justification::right, true);
    });
}
}

TEST (OutputComponentPaint, RenderedResultAndEnvelopes)
{
    KnownResult f;
    const auto image = paint_test::snapshot (f.view);

    // The zero line on the plot's middle row; past the waveforms' last column only the
    // selected editor's tick of its 50% line lies over it.
    const auto zeroLineAndTick = paint_test::paintInto (404, 200, [&] (juce::Graphics& g)
    {
        g.setColour (f.theme.outputGraphZeroLineColor);
        g.drawHorizontalLine (100, 0.0f, 404.0f);
        g.setColour (f.theme.fontDim1Color.withAlpha (static_cast<juce::uint8> (0x99)));
        g.drawHorizontalLine (100, 400.0f, 404.0f);
    });
    // Only the four columns past the 400 waveform columns are compared, because the waveforms draw
    // nothing there.
    EXPECT_TRUE (paint_test::pixelsMatch (image, zeroLineAndTick, { 400, 98, 4, 5 }));

    // The zero line is a single row: rows 99 and 101 are transparent at x 402.
    EXPECT_EQ (argbAt (image, 402, 99), 0u);
    EXPECT_EQ (argbAt (image, 402, 101), 0u);

    // Waveform columns: the result at +0.5 (row 53), the analysed region at -0.5 (row 146).
    const auto result = image.getPixelAt (170, 53);
    EXPECT_TRUE (isNear (result, 0xb2b2b2)) << result.toString();
    EXPECT_GT (result.getAlpha(), 0x60);
    const auto region = image.getPixelAt (170, 146);
    EXPECT_TRUE (isNear (region, 0x808080, 6)) << region.toString();
    // The analysed region is drawn far more transparent than the result.
    EXPECT_GT (region.getAlpha(), 0x20);
    EXPECT_LT (region.getAlpha(), 0x40);
    // Row 75 lies between the zero line and the result's extreme at column 170.
    EXPECT_EQ (argbAt (image, 170, 75), 0u);
    EXPECT_EQ (argbAt (image, 100, 53), 0u) << "where the result is silent";
    EXPECT_TRUE (isNear (image.getPixelAt (100, 99), 0xb2b2b2, 40)) << "silence lies on the zero line";

    // Handle centres: mix squares, the amplitude circle; the disabled editor draws nothing.
    EXPECT_EQ (argbAt (image, 40, 195), 0xff04cb8fu);
    EXPECT_EQ (argbAt (image, 121, 195), 0xff04cb8fu);
    EXPECT_EQ (argbAt (image, 242, 43), 0xffffffffu);
    // Sensitivity's breakpoint, 0.3 at sample 800, would sit at column 323, row 138; that editor
    // is off, so nothing is drawn there.
    EXPECT_EQ (argbAt (image, 323, 138), 0u);

    // The selected mix line in the label colour, the amplitude line in the line colour.
    EXPECT_EQ (argbAt (image, 300, 195), 0xff909090u);
    EXPECT_EQ (argbAt (image, 300, 43), 0x99696969u);

    // The mix labels: "100%" at the top right.
    EXPECT_TRUE (paint_test::pixelsMatch (image, labels (f.theme, "100%"), { 300, 0, 100, 15 }));
}

TEST (OutputComponentPaint, LabelsFollowTheSelectedEditor)
{
    KnownResult f;

    // Touching a handle selects its editor.
    f.handle (OutputComponent::amplitudeEditor, 0).onMouseActivity();
    EXPECT_TRUE (f.editor (OutputComponent::amplitudeEditor).isSelected());
    EXPECT_FALSE (f.editor (OutputComponent::mixEditor).isSelected());

    const auto image = paint_test::snapshot (f.view);
    EXPECT_TRUE (paint_test::pixelsMatch (image, labels (f.theme, "+6.0 dB"), { 300, 0, 100, 15 }));
    // The colours swap: the amplitude line now takes the label colour, and the mix line the dimmer
    // line colour.
    EXPECT_EQ (argbAt (image, 300, 43), 0xff909090u);
    EXPECT_EQ (argbAt (image, 300, 195), 0x99696969u);
}

TEST (OutputComponentPaint, ClickingAnotherEditorsHandleRepaintsTheLabels)
{
    KnownResult f;
    // The recorder wraps the view and goes into the window in its place, so the view's repaints
    // are recorded.
    RepaintRecorder recorder (f.view);
    view_test::TestWindow window (recorder, 404, 200);
    view_test::Mouse mouse (window);
    const auto amplitudeHandle = view_test::centreOf (f.handle (OutputComponent::amplitudeEditor, 0));
    ASSERT_EQ (amplitudeHandle, juce::Point<int> (242, 43));
    // Cleared after the window is shown, so only repaints from the click remain.
    recorder.clear();

    mouse.click (f.view, amplitudeHandle);
    ASSERT_TRUE (f.editor (OutputComponent::amplitudeEditor).isSelected());

    // The label column, from the top line's box to the bottom line's: the mix labels go,
    // the amplitude labels come.
    EXPECT_TRUE (recorder.repaintedAll ({ 332, 0, 63, 200 }));
}

TEST (OutputComponentPaint, DisabledViewDrawsNothingAndNoResultOnlyTheZeroLine)
{
    {
        Theme theme;
        OutputComponent view (theme);
        view.setSize (404, 200);
        const auto image = paint_test::snapshot (view);
        // With no content, only row 100 is painted, across the full width.
        EXPECT_EQ (paint_test::paintedBounds (image), juce::Rectangle<int> (0, 100, 404, 1));

        const auto zeroLine = paint_test::paintInto (404, 200, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0x80ffff00));
            g.fillRect (0, 100, 404, 1);
        });
        // The pixels must match a one-row fill in the given colour exactly.
        EXPECT_TRUE (paint_test::pixelsMatch (image, zeroLine, image.getBounds()));
    }

    {
        // A result of 0 samples.
        OutputFixture f (0);
        f.setContent();
        const auto image = paint_test::snapshot (f.view);
        EXPECT_EQ (paint_test::paintedBounds (image), juce::Rectangle<int> (0, 100, 404, 1)) << "an empty result";
    }

    {
        KnownResult f;
        f.view.setEnabled (false);
        const auto image = paint_test::snapshot (f.view);
        // Disabled with content, nothing at all is painted, not even the zero line.
        EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));
    }
}

TEST (OutputComponentPaint, PitchToggleChangesNothingOnScreen)
{
    KnownResult f;
    // Toggling pitch either way leaves every pixel unchanged, because the pitch editor is never
    // added to the view.
    f.view.setPitchEnvelopeEnabled (false);
    const auto before = paint_test::snapshot (f.view);
    f.view.setPitchEnvelopeEnabled (true);
    const auto after = paint_test::snapshot (f.view);

    EXPECT_TRUE (paint_test::pixelsMatch (after, before, before.getBounds()));
}

//==============================================================================
TEST (OutputComponentMouse, DraggedMixHandleSnapsToTheFiftyPercentLine)
{
    OutputFixture f;
    // One mix breakpoint of value 0 at sample 500: column 202, bottom row 195.
    f.envelopes[OutputComponent::mixEditor].set (1001, 0.0, 1.0, { { 500, 0.0, 0.0 } });
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);
    auto& handle = f.handle (OutputComponent::mixEditor, 0);
    ASSERT_EQ (view_test::centreOf (handle), juce::Point<int> (202, 195));

    // Row 99 is position 0.5053, the value 0.2553: within 0.01 of the 50% line's 0.25.
    mouse.drag (f.view, { 202, 195 }, { { 202, 150 }, { 202, 99 } });

    const auto& segment = f.envelopes[OutputComponent::mixEditor].segments[0];
    // Row 99 snaps to exactly 0.25, so the handle is redrawn on row 100 (position 0.5) rather than
    // where the mouse stopped. The x stays at 500.
    EXPECT_EQ (segment.y, 0.25);
    EXPECT_EQ (segment.x, 500);
    EXPECT_EQ (view_test::centreOf (handle), juce::Point<int> (202, 100));
    EXPECT_EQ (handle.getTooltip(), "50.0% recover");
    // One edit report per drag step.
    EXPECT_EQ (f.edits, 2);
    // With a single breakpoint, the whole table, its last entry included, takes the new value.
    EXPECT_DOUBLE_EQ (f.envelopes[OutputComponent::mixEditor].values[1000], 0.25);
}

TEST (OutputComponentMouse, DoubleClickAddsAMixBreakpointWithoutSnapping)
{
    OutputFixture f;
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);

    // Column 101 is sample 250, and row 99 is position 0.5053; the stored value is its square.
    mouse.doubleClick (f.view, { 101, 99 });

    const auto& segments = f.envelopes[OutputComponent::mixEditor].segments;
    ASSERT_EQ (segments.size(), 2u);
    // The new breakpoint at 250 comes first, before the existing one at 500.
    EXPECT_EQ (segments[0].x, 250);
    EXPECT_NEAR (segments[0].y, 0.2553, 0.0001) << "the square of position 0.5053";
    // A double click does not snap, even within the 0.01 tolerance of the 50% line.
    EXPECT_NE (segments[0].y, 0.25);
    EXPECT_EQ (f.editor (OutputComponent::mixEditor).getNumBreakpoints(), 2);
    EXPECT_EQ (f.edits, 1);

    // Only the selected editor takes the point.
    for (int i = 1; i < OutputComponent::numEditors; ++i)
        EXPECT_EQ (f.envelopes[(size_t) i].segments.size(), 1u) << i;
}

TEST (OutputComponentMouse, TouchingAHandleSelectsItsEditorForDoubleClicks)
{
    OutputFixture f;
    // Noise 0.7 at sample 800 shows at position 0.3: column 323, row 195 - 0.3 × 190 = 138.
    f.envelopes[OutputComponent::noiseEditor].set (1001, 0.0, 1.0, { { 800, 0.7, 0.0 } });
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);
    const auto noiseHandle = view_test::centreOf (f.handle (OutputComponent::noiseEditor, 0));
    ASSERT_EQ (noiseHandle, juce::Point<int> (323, 138));

    mouse.click (f.view, noiseHandle);
    EXPECT_TRUE (f.editor (OutputComponent::noiseEditor).isSelected());
    EXPECT_FALSE (f.editor (OutputComponent::mixEditor).isSelected());
    EXPECT_EQ (f.edits, 0) << "a click moves nothing";

    // Row 43 is position 0.8, and column 50 is sample 124 (50 × 1000 / 404 ≈ 123.8). The noise
    // editor, now selected, stores 1 - 0.8 = 0.2.
    mouse.doubleClick (f.view, { 50, 43 });

    const auto& noise = f.envelopes[OutputComponent::noiseEditor].segments;
    ASSERT_EQ (noise.size(), 2u);
    EXPECT_EQ (noise[0].x, 124);
    EXPECT_DOUBLE_EQ (noise[0].y, 0.2) << "the inverted position 0.8";
    EXPECT_EQ (f.envelopes[OutputComponent::mixEditor].segments.size(), 1u);
}

TEST (OutputComponentMouse, DoubleClickDoesNothingWhileTheSelectedEditorIsOff)
{
    OutputFixture f;
    // Mix stays selected but is switched off.
    f.enabled[OutputComponent::mixEditor] = false;
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);

    mouse.doubleClick (f.view, { 101, 99 });

    for (int i = 0; i < OutputComponent::numEditors; ++i)
        EXPECT_EQ (f.envelopes[(size_t) i].segments.size(), 1u) << i;

    EXPECT_EQ (f.edits, 0);
}

TEST (OutputComponentMouse, HandlesOfADisabledEditorLetClicksThrough)
{
    OutputFixture f;
    // Only noise is off.
    f.enabled = { true, true, false, true, true, true };
    f.envelopes[OutputComponent::noiseEditor].set (1001, 0.0, 1.0, { { 800, 0.7, 0.0 } });
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);

    // The noise handle's place belongs to the overlay: a drag there pans.
    const int centreBefore = f.view.getZoomSlider().getVisibleCentre();
    f.view.getZoomSlider().setVisibleWidth (500);
    // A drag of 20 columns to the left, started on the noise handle's centre.
    mouse.drag (f.view, { 323, 138 }, { { 303, 138 } });

    EXPECT_FALSE (f.editor (OutputComponent::noiseEditor).isSelected());
    // The noise breakpoint is untouched.
    EXPECT_EQ (f.envelopes[OutputComponent::noiseEditor].segments[0].x, 800);
    EXPECT_NE (f.view.getZoomSlider().getVisibleCentre(), centreBefore);
}

TEST (OutputComponentMouse, ZoomingMovesTheHandlesWithTheWindow)
{
    OutputFixture f;
    f.setContent();
    view_test::TestWindow window (f.view, 404, 200);
    view_test::Mouse mouse (window);

    // Dragging down on empty space zooms in around the mouse-down column.
    mouse.drag (f.view, { 100, 20 }, { { 100, 120 } });

    auto& overlay = f.view.getZoomSlider();
    ASSERT_LT (overlay.getVisibleWidth(), 1000);

    for (int i = 0; i < OutputComponent::numEditors; ++i)
    {
        auto& editor = f.editor (i);
        EXPECT_EQ (editor.getVisibleStart(), overlay.getVisibleStart()) << i;
        EXPECT_EQ (editor.getVisibleEnd(), overlay.getVisibleEnd()) << i;
        // In every editor, the default breakpoint at sample 500 moves to that sample's new column.
        EXPECT_EQ (view_test::centreOf (*editor.getBreakpoint (0)).x, editor.sampleToX (500)) << i;
    }

    // Zooming reports no edit.
    EXPECT_EQ (f.edits, 0);
}
