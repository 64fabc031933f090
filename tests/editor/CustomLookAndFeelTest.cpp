/*
 * Checks each CustomLookAndFeel drawing override by painting it into an image with
 * paint_test::paintInto and reading back pixels, painted bounds, ink coverage or the set of theme
 * colours present. One fixture uses a default Theme and compares exact ARGB values. The other uses
 * paint_test::makePaletteTheme, so coloursIn can report painted colours by palette name, such as
 * main or dim1. Most tests call the draw methods directly on throwaway components. Those that
 * attach the look-and-feel to a component detach it again before the component goes out of scope.
 */
#include "editor/CustomLookAndFeel.h"
#include "editor/NumberBox.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "PaintTestHelpers.h"

#include <gtest/gtest.h>

using paint_test::argbAt;
using paint_test::coloursIn;
using Colours = std::set<juce::String>;

namespace
{
// theme is declared before lookAndFeel, so it is constructed first. lookAndFeel is built with its
// address, and swapping the two declarations would give it the address of a Theme not yet
// constructed.
class CustomLookAndFeelTest : public ::testing::Test
{
protected:
    Theme theme;
    CustomLookAndFeel lookAndFeel { &theme };
};

class PaletteLookAndFeelTest : public ::testing::Test
{
protected:
    // Same member order as the fixture above; the palette theme lets coloursIn name the colours
    // found in an image.
    Theme theme = paint_test::makePaletteTheme();
    CustomLookAndFeel lookAndFeel { &theme };
};

// One row of the button background table: what labels the SCOPED_TRACE, the three flags set the
// button's enabled state and the drawButtonBackground arguments, and outline is the ARGB value
// expected at both corner pixels.
struct OutlineCase
{
    const char* what;
    bool enabled, highlighted, down;
    juce::uint32 outline;
};
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, ButtonBackgroundIsFilledAndOutlinedByState)
{
    // Only the enabled, hovered, not pressed row expects white. Pressing turns the outline back to
    // the at-rest value even while hovered, and a disabled button keeps its own value although
    // highlighted is passed as true.
    const OutlineCase cases[] = {
        { "disabled", false, true, false, 0xff242424 },
        { "at rest", true, false, false, 0xff262626 },
        { "hovered", true, true, false, 0xffffffff },
        { "hovered and down", true, true, true, 0xff262626 },
        { "down only", true, false, true, 0xff262626 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh button per case, so the enabled state of one case cannot carry into the next.
        juce::TextButton button ("extract");
        button.setSize (40, 20);
        button.setEnabled (c.enabled);

        const auto image = paint_test::paintInto (40, 20, [&] (juce::Graphics& g) {
            // Red is passed as the background colour; the fill check below shows that it is
            // ignored.
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        });

        EXPECT_EQ (argbAt (image, 20, 10), 0xff000000u) << "filled with the background, not the given colour";
        // Opposite corners carry the outline while (1, 1) is already fill, so the outline is
        // exactly one pixel wide.
        EXPECT_EQ (argbAt (image, 0, 0), c.outline);
        EXPECT_EQ (argbAt (image, 39, 19), c.outline);
        EXPECT_EQ (argbAt (image, 1, 1), 0xff000000u);
    }
}

TEST_F (PaletteLookAndFeelTest, ButtonTextIsCentredInMainOrDim3)
{
    juce::TextButton button ("extract");
    button.setSize (120, 24);
    // The button is toggled on with a green on-colour set, yet only the theme's main colour is
    // expected, so the button's own text colours are not consulted.
    button.setToggleState (true, juce::dontSendNotification);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::green);

    auto image = paint_test::paintInto (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    EXPECT_EQ (coloursIn (image, image.getBounds()), Colours { "main" });

    const auto text = paint_test::paintedBounds (image);
    // The tolerances leave room for glyph shapes, which do not fill their box evenly.
    EXPECT_NEAR (text.getCentreX(), 60, 2);
    EXPECT_NEAR (text.getCentreY(), 12, 3);

    button.setEnabled (false);
    // Disabled with highlighted passed as true still gives dim3: the disabled state wins over
    // hover.
    image = paint_test::paintInto (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, true, false); });
    EXPECT_EQ (coloursIn (image, image.getBounds()), Colours { "dim3" });
}

TEST_F (CustomLookAndFeelTest, TickBoxIsAGridUnitSquareCentredInTheComponent)
{
    juce::ToggleButton toggle;
    toggle.setSize (30, 20);

    // Given position and size are ignored: the box is 9 by 9 around the centre (15, 10).
    const auto ticked = paint_test::paintInto (30, 20, [&] (juce::Graphics& g) {
        // The arguments after the position are ticked, enabled, highlighted and down; here the box
        // is ticked with enabled false.
        lookAndFeel.drawTickBox (g, toggle, 2.0f, 3.0f, 4.0f, 4.0f, true, false, false, false);
    });
    // Coverage 81 is a 9 by 9 fill. Centred on (15, 10), it spans 10.5 to 19.5 across and 5.5 to
    // 14.5 down. The partly covered edge pixels make the painted bounds 10 by 10, while the total
    // ink stays 81.
    EXPECT_NEAR (paint_test::coverage (ticked, ticked.getBounds()), 81.0, 0.1);
    EXPECT_EQ (paint_test::paintedBounds (ticked), juce::Rectangle<int> (10, 5, 10, 10));
    EXPECT_EQ (argbAt (ticked, 15, 10), 0xff909090u) << "enabled flag ignored: D1 at rest";

    const auto hovered = paint_test::paintInto (30, 20, [&] (juce::Graphics& g) {
        lookAndFeel.drawTickBox (g, toggle, 0.0f, 0.0f, 30.0f, 20.0f, true, true, true, false);
    });
    // Ticked and hovered but not pressed turns the centre white.
    EXPECT_EQ (argbAt (hovered, 15, 10), 0xffffffffu);

    const auto pressed = paint_test::paintInto (30, 20, [&] (juce::Graphics& g) {
        lookAndFeel.drawTickBox (g, toggle, 0.0f, 0.0f, 30.0f, 20.0f, true, true, true, true);
    });
    // Pressing while hovered returns to the at-rest colour, matching the rule for the button
    // outline.
    EXPECT_EQ (argbAt (pressed, 15, 10), 0xff909090u);

    const auto off = paint_test::paintInto (30, 20, [&] (juce::Graphics& g) {
        lookAndFeel.drawTickBox (g, toggle, 0.0f, 0.0f, 30.0f, 20.0f, false, true, false, false);
    });
    EXPECT_EQ (off.getPixelAt (15, 10).getAlpha(), 0) << "outline only";
    // An unticked box is only its one-pixel outline: the 9 by 9 square minus its 7 by 7 interior
    // leaves 81 - 49 = 32 pixels of ink, within the same 10 by 10 bounds.
    EXPECT_NEAR (paint_test::coverage (off, off.getBounds()), 81.0 - 49.0, 0.5);
    EXPECT_EQ (paint_test::paintedBounds (off), juce::Rectangle<int> (10, 5, 10, 10));
}

TEST_F (CustomLookAndFeelTest, TextEditorOutlineAndRotarySliderDrawNothing)
{
    juce::TextEditor editor;
    editor.setSize (50, 20);
    juce::Slider rotary (juce::Slider::Rotary, juce::Slider::NoTextBox);
    rotary.setSize (50, 50);

    // Both calls paint into one image, so a single emptiness check covers the two overrides.
    const auto image = paint_test::paintInto (50, 50, [&] (juce::Graphics& g) {
        lookAndFeel.drawTextEditorOutline (g, 50, 20, editor);
        lookAndFeel.drawRotarySlider (g, 0, 0, 50, 50, 0.5f, 0.0f, 6.0f, rotary);
    });
    EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, BubbleIsADarkRedBodyWithoutArrowOrOutline)
{
    juce::BubbleMessageComponent bubble;
    const juce::Rectangle<float> body (10.0f, 20.0f, 80.0f, 30.0f);

    const auto image = paint_test::paintInto (100, 60, [&] (juce::Graphics& g) {
        // The tip point (50, 2) lies above the body, so any arrow drawn towards it would push the
        // painted bounds beyond body.
        lookAndFeel.drawBubble (g, bubble, { 50.0f, 2.0f }, body);
    });

    EXPECT_EQ (paint_test::paintedBounds (image), body.toNearestInt());
    // Full dark red at both corner pixels and at the centre means a flat fill with square corners
    // and no outline.
    EXPECT_EQ (argbAt (image, 10, 20), 0xff8b0000u);
    EXPECT_EQ (argbAt (image, 89, 49), 0xff8b0000u);
    EXPECT_EQ (argbAt (image, 50, 35), 0xff8b0000u);
}

TEST_F (CustomLookAndFeelTest, BubbleMessageShowsTheFrameworksTextOverTheDarkRedBody)
{
    juce::Component parent;
    parent.setSize (400, 300);
    juce::BubbleMessageComponent bubble (0);
    bubble.setLookAndFeel (&lookAndFeel);
    parent.addChildComponent (bubble);

    juce::AttributedString message ("Preset is in a bad state");
    message.setColour (juce::Colours::white);
    bubble.showAt (juce::Rectangle<int> (150, 200, 20, 20), message, 0);
    // showAt must have sized the bubble; otherwise the snapshot below would have no pixels to
    // count.
    ASSERT_GT (bubble.getWidth(), 0);

    const auto image = paint_test::snapshot (bubble);
    int darkRed = 0, text = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = argbAt (image, x, y);
            darkRed += argb == 0xff8b0000u ? 1 : 0;
            // The body has no green, so any pixel with green above 0x80 is counted as part of the
            // white text.
            text += (image.getPixelAt (x, y).getGreen() > 0x80) ? 1 : 0;
        }
    }

    // The thresholds only require a substantial body and some text, without depending on the exact
    // glyph layout.
    EXPECT_GT (darkRed, 500);
    EXPECT_GT (text, 20);

    bubble.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (PaletteLookAndFeelTest, LabelIsDrawnInTheThemeFontAndDimColours)
{
    juce::Label label ({}, "waiting for input");
    label.setSize (200, 20);
    // The bold 30 px font and the yellow text and background set here are all expected to be
    // overridden: the image must hold only dim1, with no background.
    label.setFont (juce::Font (30.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colours::yellow);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::yellow);
    label.setJustificationType (juce::Justification::centredLeft);

    const auto image = paint_test::paintInto (200, 20, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    EXPECT_EQ (coloursIn (image, image.getBounds()), Colours { "dim1" });

    // The same text in the theme typeface at 14 px gives the same pixels.
    const auto expected = paint_test::paintInto (200, 20, [&] (juce::Graphics& g) {
        g.setColour (theme.fontDim1Color);
        g.setFont (juce::Font (theme.getThemeTypeface()).withHeight (14.0f));
        g.drawText ("waiting for input", juce::Rectangle<float> (200.0f, 20.0f), juce::Justification::centredLeft, true);
    });

    // ASSERT_EQ stops at the first differing pixel instead of reporting each of up to 4000 pixels,
    // and streams its coordinates.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (argbAt (image, x, y), argbAt (expected, x, y)) << x << "," << y;

    label.setEnabled (false);
    const auto disabled = paint_test::paintInto (200, 20, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    // Disabling the label switches its single colour to dim2.
    EXPECT_EQ (coloursIn (disabled, disabled.getBounds()), Colours { "dim2" });
}

TEST_F (CustomLookAndFeelTest, LabelBeingEditedIsNotDrawn)
{
    juce::Label label ({}, "-3.0 dB");
    label.setSize (80, 20);
    label.setEditable (true);
    label.showEditor();
    // Confirming edit mode first means the empty image below can only come from drawLabel skipping
    // an edited label.
    ASSERT_TRUE (label.isBeingEdited());

    const auto image = paint_test::paintInto (80, 20, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));
    // Closes the editor, discarding its contents, before the label is destroyed.
    label.hideEditor (true);
}

//==============================================================================
TEST_F (PaletteLookAndFeelTest, LinearSliderDrawsOnlyItsCaptionWithoutColons)
{
    juce::Slider withColon (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    withColon.setTitle ("gain:");
    withColon.setBounds (0, 0, 150, 20);
    juce::Slider bare (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bare.setTitle ("gain");
    bare.setBounds (0, 0, 150, 20);

    // The bar area handed in is ignored: the caption sits at the slider's left edge.
    const auto paintSlider = [this] (juce::Slider& s) {
        return paint_test::paintInto (150, 20, [&] (juce::Graphics& g) {
            // The bar area x 60, y 2, 88 by 16 and a position of 100 between 60 and 148 are
            // passed. Yet the caption is expected to start within 2 pixels of the slider's left
            // edge and to end before x 60.
            lookAndFeel.drawLinearSlider (g, 60, 2, 88, 16, 100.0f, 60.0f, 148.0f, juce::Slider::LinearBar, s);
        });
    };

    const auto colonImage = paintSlider (withColon);
    const auto bareImage = paintSlider (bare);

    EXPECT_EQ (coloursIn (colonImage, colonImage.getBounds()), Colours { "dim1" });
    EXPECT_LE (paint_test::paintedBounds (colonImage).getX(), 2);
    EXPECT_LT (paint_test::paintedBounds (colonImage).getRight(), 60);

    // Pixel-for-pixel equality with the bare title shows that a trailing colon is dropped before
    // drawing.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ (argbAt (colonImage, x, y), argbAt (bareImage, x, y)) << x << "," << y;

    juce::Slider untitled (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    untitled.setBounds (0, 0, 150, 20);
    const auto untitledImage = paintSlider (untitled);
    // An untitled slider draws no caption and no bar, so the whole image stays empty.
    EXPECT_TRUE (paint_test::isEmpty (untitledImage, untitledImage.getBounds())) << "neither caption nor bar";
}

TEST_F (CustomLookAndFeelTest, SliderTextBoxIsRightJustifiedAndItsEditorIsStyled)
{
    NumberBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (150, 20);

    juce::Label* textBox = nullptr;
    // Keeps the last Label child found; the test expects one to exist and treats it as the box's
    // text box.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            textBox = label;

    ASSERT_NE (textBox, nullptr);
    EXPECT_EQ (textBox->getJustificationType(), juce::Justification (juce::Justification::right));

    // Opening the editor lets the test read the styling the look-and-feel applies to it.
    textBox->showEditor();
    auto* editor = textBox->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::white);
    // The background is fully transparent and the outline is white at zero alpha, so neither is
    // visible.
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId).getARGB(), 0x00ffffffu);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification (juce::Justification::right));
    EXPECT_EQ (editor->getFont().getTypefaceName(), "Inter");
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 14.0f);

    // Closes the editor and detaches the look-and-feel before box is destroyed.
    textBox->hideEditor (true);
    box.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, CornerResizerIsInvisibleUntilHovered)
{
    juce::Component window;
    window.setSize (200, 200);
    juce::ResizableCornerComponent resizer (&window, nullptr);
    resizer.setLookAndFeel (&lookAndFeel);
    resizer.setSize (16, 16);

    // With the look-and-feel attached and no pointer over it, the resizer paints nothing.
    const auto atRest = paint_test::snapshot (resizer);
    EXPECT_TRUE (paint_test::isEmpty (atRest, atRest.getBounds()));
    // The hover and drag states are tested by calling drawCornerResizer directly, so no mouse is
    // needed.
    resizer.setLookAndFeel (nullptr);

    for (const auto& [over, dragging] : { std::pair { true, false }, std::pair { false, true } })
    {
        // The bindings are copied into init-captures because a lambda cannot capture structured
        // bindings directly before C++20.
        const auto image = paint_test::paintInto (16, 16, [&, over = over, dragging = dragging] (juce::Graphics& g) {
            lookAndFeel.drawCornerResizer (g, 16, 16, over, dragging);
        });

        // Corner to corner along x + y = 17, and across the bottom-right quarter along x + y = 25.
        EXPECT_GT (image.getPixelAt (8, 8).getAlpha(), 100);
        EXPECT_GT (image.getPixelAt (12, 12).getAlpha(), 100);
        EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (15, 3).getAlpha(), 0);
        // (10, 10) has x + y = 20, between the two lines, and stays empty, showing that they are
        // separate strokes.
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);

        const auto pixel = image.getPixelAt (8, 8);
        EXPECT_NEAR (pixel.getRed(), 0x90, 3);
        // Equal red and blue near 0x90 means a neutral grey in either state.
        EXPECT_EQ (pixel.getRed(), pixel.getBlue());
    }
}

//==============================================================================
TEST_F (PaletteLookAndFeelTest, TooltipHasAHalfTransparentPlainBackground)
{
    // 0x80000000 at every corner is black at half alpha, filling right into the corners.
    const auto image = paint_test::paintInto (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "mono", 120, 24); });

    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 119, 0 }, std::pair { 0, 23 }, std::pair { 119, 23 } })
        EXPECT_EQ (argbAt (image, x, y), 0x80000000u) << "square corners, no outline";

    // Fully inked pixels show the text colour; the rest is the background at half alpha.
    const auto text = paint_test::paintedBounds (image, 255);
    EXPECT_NEAR (text.getCentreX(), 60, 2);
    // Only pixels at alpha 255 are checked for colour, so the half-alpha background is left out.
    EXPECT_EQ (coloursIn (image, image.getBounds(), 255), Colours { "dim1" });

    // The text is laid out as the framework lays out its own tooltips (13 px bold, centred).
    juce::LookAndFeel_V4 framework;
    // The background and outline are made transparent, so only the framework's text can reach full
    // alpha in the reference.
    framework.setColour (juce::TooltipWindow::backgroundColourId, juce::Colours::transparentBlack);
    framework.setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
    framework.setColour (juce::TooltipWindow::textColourId, theme.fontDim1Color);
    const auto reference = paint_test::paintInto (120, 24, [&] (juce::Graphics& g) { framework.drawTooltip (g, "mono", 120, 24); });

    // Only whether each pixel is fully opaque is compared, since the two backgrounds differ and
    // full colours could not match.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha() == 255, reference.getPixelAt (x, y).getAlpha() == 255) << x << "," << y;
}

TEST_F (PaletteLookAndFeelTest, LongTooltipWrapsIntoBalancedLines)
{
    const juce::String tip = "Adjust to recover the character of the original by mixing between resynthesized and "
                             "extracted signals, and keep adjusting until the kick sounds right to you.";

    // A 2000 by 2000 area leaves the screen no say, so any width limit comes from the
    // look-and-feel.
    const auto bounds = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
    EXPECT_LE (bounds.getWidth(), 400 + 14);

    const auto image = paint_test::paintInto (bounds.getWidth(), bounds.getHeight(), [&] (juce::Graphics& g) {
        lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    });

    // Find the bands of rows that hold text, and the width of the ink in each.
    std::vector<int> widths;
    bool inBand = false;
    int bandTop = 0;

    // The loop runs one row past the image, where hasInk is false, so a band that reaches the
    // bottom row is still closed and measured.
    for (int y = 0; y <= image.getHeight(); ++y)
    {
        // The threshold 0x90 lies above the background's 0x80 alpha, so only text ink marks a row.
        const bool hasInk = y < image.getHeight()
                            && ! paint_test::paintedBounds (image, { 0, y, image.getWidth(), 1 }, 0x90).isEmpty();

        if (hasInk && ! inBand)
        {
            inBand = true;
            bandTop = y;
        }
        else if (! hasInk && inBand)
        {
            inBand = false;
            widths.push_back (paint_test::paintedBounds (image, { 0, bandTop, image.getWidth(), y - bandTop }, 0x90).getWidth());
        }
    }

    // At least two bands means the text wrapped.
    ASSERT_GE (widths.size(), 2u);
    const auto [shortest, longest] = std::minmax_element (widths.begin(), widths.end());
    EXPECT_LE (*longest, 400);
    // Every line must be wider than 60 percent of the longest: with a longest line of 380, the
    // shortest must be wider than 228.
    EXPECT_GT (*shortest, *longest * 0.6) << "balanced lines, not a short last one";
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, AsTheDefaultItSetsEveryDefaultFontInTheThemeTypeface)
{
    // Once this look-and-feel is the desktop default with the theme typeface as its sans-serif
    // face, a default-constructed Font is expected in that face at 14 px.
    lookAndFeel.setDefaultSansSerifTypeface (theme.getThemeTypeface());
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    const juce::Font defaultFont;
    EXPECT_EQ (defaultFont.getTypefacePtr()->getName(), "Inter");
    EXPECT_FLOAT_EQ (defaultFont.getHeight(), 14.0f);

    // Resets the default look-and-feel and clears the typeface cache, so later tests do not pick
    // up this typeface.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
