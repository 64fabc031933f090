/*
 * Checks the editor's layout by reading its child components' bounds after opening it, with or
 * without a loaded input, and after resizing. Default-size positions are compared against a fixed
 * table. Parameterised suites check how the input and output views share the free height, and how
 * resize requests are snapped, clamped to a minimum and stored on the processor. Other tests check
 * which controls stay off screen at every size, paint the editor with its debug overlays on, and
 * check that status and failure texts fit their labels.
 */
#include "EditorTestSupport.h"

#include "PaintTestHelpers.h"

#include "support/MessageLoop.h"

using editor_testing::EditorTest;

namespace
{
class EditorLayout : public EditorTest
{
protected:
    // Loads a generated kick file before opening, so the editor starts with an input. The
    // ASSERT_TRUE here returns only from this helper, not from the calling test.
    void openWithInput()
    {
        const auto file = editor_testing::writeKickFile (folder, "kick.wav");
        ASSERT_TRUE (processor->loadInputFile (file));
        openEditor();
    }
};

using Bounds = juce::Rectangle<int>;
}

TEST_F (EditorLayout, DefaultSizeWithAnInputPlacesTheMainControlsOnTheGrid)
{
    openWithInput();
    ASSERT_EQ (editor->getBounds().getWidth(), 990);
    ASSERT_EQ (editor->getBounds().getHeight(), 504);
    auto& e = *editor;

    // Each entry pairs a name, used in the failure message, with a component and its bounds at 990
    // x 504. Most boxes sit inside the 18 px margins (x 18, width 954). The full-width buttons
    // reach 9 px further on each side (x 9, width 972).
    const std::pair<const char*, std::pair<juce::Component*, Bounds>> expected[] = {
        { "header", { &e.header, Bounds (18, 18, 954, 36) } },
        { "fileButton", { &e.fileButton, Bounds (9, 63, 972, 27) } },
        { "inputComponent", { &e.inputComponent, Bounds (18, 94, 954, 55) } },
        { "inputPlayButton", { &e.inputPlayButton, Bounds (9, 153, 972, 27) } },
        { "verticalBreak2", { &e.verticalBreak2, Bounds (18, 180, 954, 9) } },
        { "modelCaptionLabel", { &e.modelCaptionLabel, Bounds (18, 194, 81, 18) } },
        { "modelLabel", { &e.modelLabel, Bounds (99, 194, 81, 18) } },
        { "analysisCaptionLabel", { &e.analysisCaptionLabel, Bounds (18, 212, 81, 18) } },
        { "statusLabel", { &e.statusLabel, Bounds (99, 212, 99, 18) } },
        { "controlsCaptionLabel", { &e.controlsCaptionLabel, Bounds (189, 194, 81, 18) } },
        { "sensitivityToggle", { &e.sensitivityToggle, Bounds (270, 194, 81, 18) } },
        { "recoverToggle", { &e.recoverToggle, Bounds (351, 194, 81, 18) } },
        { "monoToggle", { &e.monoToggle, Bounds (432, 194, 81, 18) } },
        { "noiseToggle", { &e.noiseToggle, Bounds (270, 212, 81, 18) } },
        { "tonalityToggle", { &e.tonalityToggle, Bounds (351, 212, 81, 18) } },
        { "modsCaptionLabel", { &e.modsCaptionLabel, Bounds (513, 194, 81, 18) } },
        { "amplitudeToggle", { &e.amplitudeToggle, Bounds (594, 194, 81, 18) } },
        { "gainBox", { &e.gainBox, Bounds (756, 194, 81, 18) } },
        { "outputComponent", { &e.outputComponent, Bounds (18, 239, 954, 193) } },
        { "autoplayToggle", { &e.autoplayToggle, Bounds (909, 436, 72, 18) } },
        { "outputPlayButton", { &e.outputPlayButton, Bounds (9, 432, 900, 27) } },
        { "verticalBreak3", { &e.verticalBreak3, Bounds (18, 459, 954, 9) } },
        { "saveButton", { &e.saveButton, Bounds (9, 471, 69, 22) } },
        { "fileDraggable", { &e.fileDraggable, Bounds (87, 471, 107, 22) } },
        { "alertLabel", { &e.alertLabel, Bounds (212, 471, 760, 22) } },
        { "themeButton", { &e.themeButton, Bounds (954, 18, 18, 18) } },
        { "themeEditor", { &e.themeEditor, Bounds (672, 36, 300, 477) } },
    };

    // EXPECT rather than ASSERT, so every misplaced component is reported in one run.
    for (const auto& [name, item] : expected)
        EXPECT_EQ (item.first->getBounds(), item.second) << name;

    // The brand button's width is only bounded, not fixed. It is right-aligned with the header and
    // starts 9 px above it (18 − 9 = 9).
    EXPECT_EQ (e.brandButton.getY(), 9);
    EXPECT_EQ (e.brandButton.getRight(), e.header.getRight());
    EXPECT_EQ (e.brandButton.getHeight(), 27);
    EXPECT_GT (e.brandButton.getWidth(), 0);
    EXPECT_LT (e.brandButton.getWidth(), 954);

    // 2 px stay empty below the bottom row.
    EXPECT_EQ (e.getHeight() - 9 - e.saveButton.getBottom(), 2);
}

namespace
{
// One size to try, with the input and output view heights expected at that size.
struct ShareCase
{
    bool withInput;
    int width, height;
    int inputHeight, outputHeight;
};

class EditorViewShare : public EditorLayout,
                        public ::testing::WithParamInterface<ShareCase>
{
};
}

TEST_P (EditorViewShare, InputViewTakesItsShareOfTheRows)
{
    const auto& c = GetParam();

    if (c.withInput)
        openWithInput();
    else
        openEditor();

    // The sizes used are ones the editor accepts unchanged, which the ASSERTs confirm before any
    // heights are compared.
    editor->setSize (c.width, c.height);
    ASSERT_EQ (editor->getWidth(), c.width);
    ASSERT_EQ (editor->getHeight(), c.height);

    EXPECT_EQ (editor->inputComponent.getHeight(), c.inputHeight);
    EXPECT_EQ (editor->outputComponent.getHeight(), c.outputHeight);
    EXPECT_EQ (editor->inputComponent.getX(), 18);
    // Width minus the two 18 px margins: 990 − 36 = 954.
    EXPECT_EQ (editor->inputComponent.getWidth(), c.width - 36);
    // Whatever the share, the rows below keep their heights and end 2 px above the margin.
    EXPECT_EQ (editor->saveButton.getBottom(), c.height - 11);
}

// With or without input, the two views share the same height at each size: height − 256. At 504
// that gives 55 + 193 and 244 + 4, both 248; at 414 it gives 158; at 594 it gives 338. Without an
// input, the input view takes nearly all of it and the output view keeps 4 px.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorViewShare,
                          ::testing::Values (ShareCase { true, 990, 504, 55, 193 },
                                             ShareCase { false, 990, 504, 244, 4 },
                                             // 18 rows: 18 x 0.2 rounds to 4, raised to 7.
                                             ShareCase { true, 693, 414, 55, 103 },
                                             ShareCase { false, 693, 414, 154, 4 },
                                             // 38 rows: 7.6 rounds to 8.
                                             ShareCase { true, 1200, 594, 64, 274 }));

namespace
{
// The size passed to setSize, and the size the editor should end up with.
struct ResizeCase
{
    int requestedWidth, requestedHeight;
    int width, height;
};

// Derives from EditorTest directly, so no input is loaded for these cases.
class EditorResize : public EditorTest,
                     public ::testing::WithParamInterface<ResizeCase>
{
};
}

TEST_P (EditorResize, SnapsTheHeightAndKeepsTheMinimumAndStoresWhatItAccepts)
{
    const auto& c = GetParam();
    openEditor();
    // A known position lets the test check that resizing does not move the editor.
    editor->setTopLeftPosition (30, 40);

    editor->setSize (c.requestedWidth, c.requestedHeight);

    EXPECT_EQ (editor->getWidth(), c.width);
    EXPECT_EQ (editor->getHeight(), c.height);
    EXPECT_EQ (editor->getPosition(), juce::Point<int> (30, 40));
    // The processor must hold the size the editor accepted, not the one requested.
    EXPECT_EQ (processor->editorWidth, c.width);
    EXPECT_EQ (processor->editorHeight, c.height);
}

// Heights drop to a multiple of 9 (500 → 495, 1000 → 999), while widths are kept as asked (700,
// 1001). Both dimensions are raised to at least 693 x 414, so 413 becomes 414, 692 becomes 693,
// and 0 x 0 becomes the minimum.
INSTANTIATE_TEST_SUITE_P (Requests, EditorResize,
                          ::testing::Values (ResizeCase { 990, 500, 990, 495 },
                                             ResizeCase { 600, 300, 693, 414 },
                                             ResizeCase { 700, 414, 700, 414 },
                                             ResizeCase { 693, 413, 693, 414 },
                                             ResizeCase { 692, 504, 693, 504 },
                                             ResizeCase { 1001, 1000, 1001, 999 },
                                             ResizeCase { 0, 0, 693, 414 }));

TEST_F (EditorLayout, BrandButtonLinesUpWithTheHeaderAtEveryWidth)
{
    openEditor();

    // Covers the minimum width, an odd width and a very wide one. Only the width changes, since
    // 504 is an accepted height.
    for (const auto width : { 693, 800, 990, 1337, 2000 })
    {
        editor->setSize (width, 504);
        EXPECT_EQ (editor->brandButton.getRight(), editor->header.getRight()) << width;
        EXPECT_EQ (editor->brandButton.getY(), editor->header.getY() - 9) << width;
        EXPECT_EQ (editor->header.getRight(), width - 18) << width;
    }
}

TEST_F (EditorLayout, HiddenControlsNeverShowAtAnySize)
{
    openWithInput();
    // A successful outcome first, so the check covers the editor in its result state.
    deliverOutcome (true);
    auto& e = *editor;

    const std::pair<const char*, juce::Component*> hidden[] = {
        { "pitchToggle", &e.pitchToggle },
        { "smoothReleaseToggle", &e.smoothReleaseToggle },
        { "extractButton", &e.extractButton },
        { "themeButton", &e.themeButton },
        { "themeEditor", &e.themeEditor },
        { "controlsCaptionLabel", &e.controlsCaptionLabel },
        { "modsCaptionLabel", &e.modsCaptionLabel },
        { "verticalBreak1", &e.verticalBreak1 },
    };

    // From the minimum size up to sizes well beyond the default.
    for (const auto& [width, height] : { std::pair { 990, 504 }, { 693, 414 }, { 1600, 900 }, { 3000, 2000 } })
    {
        e.setSize (width, height);

        for (const auto& [name, component] : hidden)
            EXPECT_FALSE (editor_testing::isOnScreen (*component, e)) << name << " at " << width << " x " << height;

        for (auto* shown : std::initializer_list<juce::Component*> { &e.header, &e.fileButton, &e.inputComponent,
                                                                     &e.outputComponent, &e.statusLabel,
                                                                     &e.recoverToggle, &e.gainBox,
                                                                     &e.autoplayToggle, &e.saveButton,
                                                                     &e.fileDraggable, &e.brandButton })
            EXPECT_TRUE (editor_testing::isOnScreen (*shown, e)) << width << " x " << height;
    }

    // These three are not children of the editor at all. The theme pieces still get bounds in the
    // default-layout test, but cannot appear on screen.
    EXPECT_EQ (e.pitchToggle.getParentComponent(), nullptr);
    EXPECT_EQ (e.themeEditor.getParentComponent(), nullptr);
    EXPECT_EQ (e.themeButton.getParentComponent(), nullptr);
}

TEST_F (EditorLayout, DebugOverlaysDrawTheGridAndTheChildBounds)
{
    openEditor();
    auto& e = *editor;

    // Only the editor's own paint is called, so children draw nothing into these images. The
    // background is black at the sampled points.
    auto background = paint_test::paintInto (990, 504, [&e] (juce::Graphics& g) { e.paint (g); });
    EXPECT_EQ (paint_test::argbAt (background, 5, 0), 0xff000000u);
    EXPECT_EQ (paint_test::argbAt (background, 500, 333), 0xff000000u);

    // The flag is set on the theme directly, and the next paint reads it.
    e.theme.baselineGrid = true;
    auto grid = paint_test::paintInto (990, 504, [&e] (juce::Graphics& g) { e.paint (g); });

    // One-pixel lines centred on multiples of 9 cover half of the rows on either side: lines
    // run from y 0 to the last multiple below the height (495), none at 504.
    for (int y = 0; y < 504; ++y)
    {
        const auto painted = grid.getPixelAt (4, y) != juce::Colour (0xff000000);
        // Lines fall on multiples of 9 up to 495, and each colours its own row and the one above.
        // So y 8 and 9 are painted and y 10 is not. Row 503 has y % 9 == 8 but stays black,
        // because no line is drawn at 504.
        const auto onLine = y <= 495 && (y % 9 == 0 || y % 9 == 8);
        EXPECT_EQ (painted, onLine) << "row " << y;
    }

    // Horizontal lines are yellow-green, vertical ones blue-violet.
    const auto horizontal = grid.getPixelAt (4, 9);
    EXPECT_GT (horizontal.getGreen(), horizontal.getBlue());
    const auto vertical = grid.getPixelAt (18, 4);
    EXPECT_GT (vertical.getBlue(), vertical.getGreen());
    // x 22 lies between the vertical lines at 18 and 27. 981 is 109 × 9, so it carries a line. 990
    // is 110 × 9 and gets none, so 989 stays black.
    EXPECT_EQ (grid.getPixelAt (22, 4), juce::Colour (0xff000000));
    EXPECT_NE (grid.getPixelAt (981, 4), juce::Colour (0xff000000));
    EXPECT_EQ (grid.getPixelAt (989, 4), juce::Colour (0xff000000)); // no line at the width itself

    e.theme.baselineGrid = false;
    // With outlines on, the file button's top edge is pure red, while its centre stays free of
    // red.
    e.theme.componentBounds = true;
    auto outlines = paint_test::paintInto (990, 504, [&e] (juce::Graphics& g) { e.paint (g); });
    const auto fileButton = e.fileButton.getBounds();
    EXPECT_GT (outlines.getPixelAt (fileButton.getCentreX(), fileButton.getY()).getRed(), 0);
    EXPECT_EQ (outlines.getPixelAt (fileButton.getCentreX(), fileButton.getY()).getGreen(), 0);
    EXPECT_EQ (outlines.getPixelAt (fileButton.getCentreX(), fileButton.getCentreY()).getRed(), 0);
}

namespace
{
// Whether the text fits the width in the font whole: as wide as it measures, and not cut short
// with an ellipsis when laid out in that width.
::testing::AssertionResult fitsWhole (const juce::String& text, const juce::Font& font, int width)
{
    const auto measured = font.getStringWidthFloat (text);

    juce::GlyphArrangement whole, curtailed;
    whole.addLineOfText (font, text, 0.0f, 0.0f);
    // Laid out with an ellipsis in the given width, the text keeps the same glyph count as the
    // whole line only when nothing is cut. Both this and the measured width must pass.
    curtailed.addCurtailedLineOfText (font, text, 0.0f, 0.0f, static_cast<float> (width), true);

    // On failure, the message gives the text, its measured width and the label width, to show how
    // far it overflows.
    if (measured > static_cast<float> (width) || curtailed.getNumGlyphs() != whole.getNumGlyphs())
        return ::testing::AssertionFailure() << "\"" << text << "\" measures " << measured << " px, the label is "
                                             << width << " px wide";

    return ::testing::AssertionSuccess();
}
}

// Every text of the status line, drawn in the font the label is drawn with, and every failure
// reason in the alert label's font, fits its label whole at the default and the smallest size.
TEST_F (EditorLayout, StatusTextsAndFailureReasonsShowWhole)
{
    // An input is loaded so the status and alert labels sit at their layout with input.
    openWithInput();

    const juce::String statusTexts[] = { "waiting for input", "in progress", "finished", "failed" };
    const juce::String failureReasons[] = { "the selected area is too short",
                                            "not enough information to generate kick drum", "extraction failed" };

    // The default size and the smallest accepted size, where labels are narrowest.
    for (const auto& [width, height] : { std::pair { 990, 504 }, std::pair { 693, 414 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor->setSize (width, height);
        ASSERT_EQ (editor->getWidth(), width);

        auto& status = editor->statusLabel;
        // The font comes from the look-and-feel, since that is what the label paints with. The
        // alert label below is checked with its own font.
        const auto statusFont = status.getLookAndFeel().getLabelFont (status);

        for (const auto& text : statusTexts)
            EXPECT_TRUE (fitsWhole (text, statusFont, status.getWidth()));

        for (const auto& text : failureReasons)
            EXPECT_TRUE (fitsWhole (text, editor->alertLabel.getFont(), editor->alertLabel.getWidth()));

        // The status line stays clear of the toggles beside it.
        for (const juce::Component* toggle : { static_cast<juce::Component*> (&editor->noiseToggle), static_cast<juce::Component*> (&editor->sensitivityToggle) })
            EXPECT_FALSE (status.getBounds().intersects (toggle->getBounds()));
    }
}
