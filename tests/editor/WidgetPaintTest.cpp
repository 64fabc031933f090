/*
 * Pixel tests for the editor's painted widgets. Each test paints a widget into an image, either
 * whole through snapshot or, for buttons, by calling paintButton directly with chosen hover and
 * down flags. It then checks painted bounds, exact pixels, ink coverage, or the set of colour
 * names found in an area of a widget built on makePaletteTheme. Several tests draw a reference
 * image with the font call the widget is expected to make and compare pixels, which pins text
 * positions exactly. Others change the Theme after construction to show which widgets copy colours
 * when built and which read them through a pointer at paint time.
 */
#include "editor/AlertLabel.h"
#include "editor/FileDraggable.h"
#include "editor/Header.h"
#include "editor/IconButton.h"
#include "editor/PlainButton.h"
#include "editor/PlainToggleButton.h"
#include "editor/PlayButton.h"
#include "editor/VerticalBreak.h"

#include "PaintTestHelpers.h"

#include <gtest/gtest.h>

using paint_test::argbAt;
using paint_test::coloursIn;
using Colours = std::set<juce::String>;

namespace
{
// Calls paintButton with the given flags, so each hover and down state can be tested without mouse
// events. The image has the button's own size.
template <typename ButtonType>
juce::Image paintButtonState (ButtonType& button, bool highlighted, bool down)
{
    return paint_test::paintInto (button.getWidth(), button.getHeight(),
                                  [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
}
}

//==============================================================================
TEST (VerticalBreak, DrawsOneSeparatorRowAcrossTheMiddle)
{
    const Theme theme;
    VerticalBreak line (theme);
    line.setSize (50, 27);

    // A height of 27 puts the single row at y 13, which is 27 / 2 rounded down, across all 50
    // columns.
    const auto image = paint_test::snapshot (line);
    EXPECT_EQ (paint_test::paintedBounds (image), juce::Rectangle<int> (0, 13, 50, 1));

    // The ASSERT stops at the first wrong pixel instead of reporting up to 50. The expected value
    // is the default separatorColor.
    for (int x = 0; x < 50; ++x)
        ASSERT_EQ (argbAt (image, x, 13), 0xff1f1f1fu) << x;
}

TEST (VerticalBreak, ZeroWidthDrawsNothingAndCopiesItsTheme)
{
    Theme theme;
    VerticalBreak line (theme);
    // Changed after construction, yet the line must still draw the default separatorColor, so it
    // keeps its own copy of the theme.
    theme.separatorColor = juce::Colours::red;

    line.setSize (0, 10);
    // With zero width nothing is drawn, even on a 20-pixel canvas.
    const auto empty = paint_test::paintInto (20, 10, [&] (juce::Graphics& g) { line.paint (g); });
    EXPECT_TRUE (paint_test::isEmpty (empty, empty.getBounds()));

    line.setSize (20, 10);
    const auto image = paint_test::snapshot (line);
    EXPECT_EQ (argbAt (image, 3, 5), 0xff1f1f1fu) << "an edit after construction does not reach the copy";
}

//==============================================================================
TEST (Header, LogoIsRecolouredFromPureBlueAndGreen)
{
    Theme theme;
    Header header (&theme);
    header.setSize (172, 42);

    const auto image = paint_test::snapshot (header);
    int nearWhite = 0, grey = 0, red = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // Only pixels at least three quarters opaque are judged, so anti-aliased edges cannot
            // fail the colour checks.
            if (pixel.getAlpha() < 0xc0)
                continue;

            const int r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue();
            // No strongly blue or green pixel may remain. A channel more than 64 above both others
            // counts as a pixel left unrecoloured.
            ASSERT_FALSE (b > r + 64 && b > g + 64) << "blue left at " << x << "," << y;
            ASSERT_FALSE (g > r + 64 && g > b + 64) << "green left at " << x << "," << y;

            // The wordmark lies above y 26, the smaller line below it.
            const bool isWordmark = y < 26 && x < 140;
            const bool isLine = y >= 26;
            // Counts near-white wordmark pixels left of x 140, grey pixels within 3 of 0x90 on
            // every channel in the lower line, and exact opaque red anywhere.
            nearWhite += (isWordmark && r >= 0xf8 && g >= 0xf8 && b >= 0xf8) ? 1 : 0;
            grey += (isLine && std::abs (r - 0x90) <= 3 && std::abs (g - 0x90) <= 3 && std::abs (b - 0x90) <= 3) ? 1 : 0;
            red += (pixel.getARGB() == 0xffff0000u) ? 1 : 0;
        }
    }

    EXPECT_GT (nearWhite, 150) << "the wordmark takes the main colour";
    EXPECT_GT (grey, 20) << "the line beneath takes the first dim colour";
    EXPECT_GT (red, 100) << "the tag box keeps its red";

    // The main colour has alpha 0.9 and the band paints the logo under its own child
    // drawing of it, so the wordmark ends up at 0.99, neither 0.9 nor opaque.
    int wordmarkAlpha = 0;
    // Finds the most opaque pixel in the wordmark area. 0.9 drawn over 0.9 gives 1 - 0.1 * 0.1 =
    // 0.99, about 252 of 255, inside the 250 to 254 window.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 120; ++x)
            wordmarkAlpha = juce::jmax (wordmarkAlpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));

    EXPECT_GE (wordmarkAlpha, 250);
    EXPECT_LE (wordmarkAlpha, 254);
}

TEST (Header, LogoIsScaledToFitLeftAlignedAndCentredVertically)
{
    Theme theme;
    Header header (&theme);

    // Height-limited: fills the height, stays at the left.
    header.setSize (600, 42);
    // At 600 by 42 the height limits the scale, so the logo reaches top and bottom within a pixel
    // and ends before the middle.
    const auto wide = paint_test::paintedBounds (paint_test::snapshot (header));
    EXPECT_LE (wide.getX(), 1);
    EXPECT_LE (wide.getY(), 1);
    EXPECT_GE (wide.getBottom(), 41);
    EXPECT_LT (wide.getRight(), 300);

    // Width-limited: fills the width, centred vertically.
    header.setSize (172, 120);
    // At 172 by 120 the width limits the scale, so the logo spans the width with its centre near y
    // 60 and space above.
    const auto tall = paint_test::paintedBounds (paint_test::snapshot (header));
    EXPECT_LE (tall.getX(), 1);
    EXPECT_GE (tall.getRight(), 171);
    EXPECT_NEAR (tall.getCentreY(), 60, 2);
    EXPECT_GT (tall.getY(), 30);
}

TEST (Header, LogoColoursAreTakenAtConstruction)
{
    // The palette theme lets coloursIn report an area's colours by the names used below.
    auto theme = paint_test::makePaletteTheme();
    Header header (&theme);
    // Changed after construction, yet the secondary line must still show the old dim1, so Header
    // takes its colours when built.
    theme.fontDim1Color = juce::Colours::white;
    header.setSize (172, 42);

    const auto image = paint_test::snapshot (header);
    // A count of 1 only requires dim1 among the colours found, not that it is the only one.
    EXPECT_TRUE (coloursIn (image, { 0, 28, 100, 14 }, 250).count ("dim1") == 1) << "secondary line in the old dim colour";
}

//==============================================================================
TEST (AlertLabel, DisabledPaintsNothingEvenWithText)
{
    AlertLabel label { Theme() };
    label.setSize (200, 20);
    label.setText ("the selected area is too short");
    // Disabled, the label draws nothing even though it has text.
    label.setEnabled (false);

    const auto image = paint_test::snapshot (label);
    EXPECT_TRUE (paint_test::isEmpty (image, image.getBounds()));
}

TEST (AlertLabel, EnabledPaintsTheTextInTheErrorColourAtTheLeft)
{
    AlertLabel label { Theme() };
    label.setSize (300, 20);
    label.setText ("extraction failed");

    const auto image = paint_test::snapshot (label);
    // The text starts within 2 pixels of the left and ends before the middle of the 300-pixel
    // label.
    const auto painted = paint_test::paintedBounds (image);
    EXPECT_LE (painted.getX(), 2);
    EXPECT_LT (painted.getRight(), 150);

    int red = 0;

    // Every pixel at least half opaque must be close to pure red, the default fontErrorColor, and
    // there must be more than 20 of them.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.getPixelAt (x, y).getAlpha() >= 128)
            {
                const auto pixel = image.getPixelAt (x, y);
                ASSERT_GE (pixel.getRed(), 250);
                ASSERT_LE (pixel.getGreen(), 4);
                ASSERT_LE (pixel.getBlue(), 4);
                ++red;
            }

    EXPECT_GT (red, 20);
}

//==============================================================================
namespace
{
struct PlainButtonCase
{
    const char* what;
    bool enabled, highlighted, down, outlineOnHover;
    const char* textColour;
    bool outlined;
};
}

TEST (PlainButton, TextColourAndHoverOutlineFollowTheState)
{
    // Each case gives the text colour and whether the outline appears. Pressed falls back to dim1
    // with no outline, and hover without outlineOnHover changes only the text colour.
    const PlainButtonCase cases[] = {
        { "disabled", false, true, false, true, "dim2", false },
        { "at rest", true, false, false, true, "dim1", false },
        { "hovered, outlined", true, true, false, true, "main", true },
        { "hovered, no outline", true, true, false, false, "main", false },
        { "pressed", true, true, true, true, "dim1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlainButton button ("Select an audio file", paint_test::makePaletteTheme(), 0, 1, c.outlineOnHover,
                            juce::MouseCursor::NormalCursor);
        button.setSize (300, 27);
        button.setEnabled (c.enabled);

        const auto image = paintButtonState (button, c.highlighted, c.down);
        // The inner area, one pixel in from each edge, keeps outline pixels out of the text check.
        EXPECT_EQ (coloursIn (image, { 1, 1, 298, 25 }), Colours { c.textColour });

        if (c.outlined)
        {
            // The top row and the right column of the 300 by 27 button carry the outline.
            EXPECT_EQ (coloursIn (image, { 0, 0, 300, 1 }, 250), Colours { "dim3" });
            EXPECT_EQ (coloursIn (image, { 299, 0, 1, 27 }, 250), Colours { "dim3" });
        }
        else
        {
            EXPECT_TRUE (paint_test::isEmpty (image, { 0, 0, 300, 1 }));
        }
    }
}

TEST (PlainButton, TextStartsAtTheMarginOrEndsAtTheRightEdge)
{
    const Theme theme;
    // The reference uses the default dim1 colour in a rectangle from the default margin 9 to the
    // right edge, 200 - 9 = 191 wide.
    PlainButton left ("abc", theme, 0, juce::Justification::left, true, juce::MouseCursor::NormalCursor);
    left.setSize (200, 27);
    const auto leftImage = paintButtonState (left, false, false);
    const auto leftReference = paint_test::paintInto (200, 27, [] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xff909090));
        g.drawFittedText ("abc", { 9, 0, 191, 27 }, juce::Justification::left, 1, 0.0f);
    });
    EXPECT_TRUE (paint_test::pixelsMatch (leftImage, leftReference, leftImage.getBounds()));

    // The right-justified button uses the same rectangle, so its text must end within 3 pixels of
    // 200, and it must show the cursor passed in.
    PlainButton right ("abc", theme, 0, juce::Justification::right, false, juce::MouseCursor::PointingHandCursor);
    right.setSize (200, 27);
    const auto rightImage = paintButtonState (right, false, false);
    const auto rightReference = paint_test::paintInto (200, 27, [] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xff909090));
        g.drawFittedText ("abc", { 9, 0, 191, 27 }, juce::Justification::right, 1, 0.0f);
    });
    EXPECT_TRUE (paint_test::pixelsMatch (rightImage, rightReference, rightImage.getBounds()));
    EXPECT_GE (paint_test::paintedBounds (rightImage).getRight(), 197);
    EXPECT_EQ (right.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (PlainButton, UnderlinedStyleDrawsAnUnderline)
{
    const Theme theme;
    PlainButton plain ("Select an audio file", theme, juce::Font::plain, 1, true, juce::MouseCursor::NormalCursor);
    PlainButton underlined ("Select an audio file", theme, juce::Font::underlined, 1, true, juce::MouseCursor::NormalCursor);
    plain.setSize (300, 27);
    underlined.setSize (300, 27);

    const auto plainImage = paintButtonState (plain, false, false);
    const auto underlinedImage = paintButtonState (underlined, false, false);

    // The underline adds about a pixel's height of ink across the text, at its bottom.
    const auto plainBounds = paint_test::paintedBounds (plainImage);
    const auto underlinedBounds = paint_test::paintedBounds (underlinedImage);
    // The coverage difference measures the underline: about one pixel of height over at least half
    // the text width. The text must start at the same x as the plain one.
    const auto extraInk = paint_test::coverage (underlinedImage, underlinedImage.getBounds())
                        - paint_test::coverage (plainImage, plainImage.getBounds());

    EXPECT_GT (extraInk, 0.5 * plainBounds.getWidth());
    EXPECT_GE (underlinedBounds.getBottom(), plainBounds.getBottom());
    EXPECT_EQ (underlinedBounds.getX(), plainBounds.getX());
}

//==============================================================================
namespace
{
struct PlayCase
{
    const char* what;
    bool enabled, highlighted, down;
    const char* textColour;
    const char* markColour;
    bool outlined;
};
}

TEST (PlayButton, PlayMarkCornersForATwentySevenPixelButton)
{
    Theme theme;
    PlayButton button (&theme);
    button.setButtonText ("output");
    button.setSize (200, 27);

    const auto image = paintButtonState (button, false, false);
    // The mark area is the 26 columns to the left of where the text begins.
    const juce::Rectangle<int> markArea (0, 0, 26, 27);

    // Corners (9, 17), (9, 9) and the tip (15.8, 13): the mark covers columns 9..15 and
    // rows 9..16, with the area of that triangle.
    EXPECT_EQ (paint_test::paintedBounds (image, markArea), juce::Rectangle<int> (9, 9, 7, 8));
    // A triangle with base 8 (rows 9 to 17) and height 6.8 (x 9 to 15.8) has area 0.5 * 8 * 6.8 =
    // 27.2, checked to within 0.15.
    EXPECT_NEAR (paint_test::coverage (image, markArea), 0.5 * 8.0 * 6.8, 0.15);
    // Points on y 13 inside the mark are fully covered, while (15, 12) near the tip is only partly
    // covered.
    EXPECT_EQ (argbAt (image, 9, 13), 0xffffffffu);
    EXPECT_EQ (argbAt (image, 12, 13), 0xffffffffu);
    EXPECT_LT (image.getPixelAt (15, 12).getAlpha(), 255);
    EXPECT_GT (image.getPixelAt (15, 12).getAlpha(), 0);

    // Text fitted into (l + s + m, 0, W - l - min(W - l, u), H) = (26, 0, 182, 27).
    const auto reference = paint_test::paintInto (200, 27, [] (juce::Graphics& g) {
        // The resting text uses the default fontDim3Color, and starting the comparison at column
        // 16 leaves the mark out.
        g.setColour (juce::Colour (0xff242424));
        g.drawFittedText ("output", { 26, 0, 182, 27 }, juce::Justification::left, 1, 0.0f);
    });
    EXPECT_TRUE (paint_test::pixelsMatch (image, reference, { 16, 0, 184, 27 }));
}

TEST (PlayButton, ColoursFollowTheState)
{
    // Per state: the text dims when disabled or pressed, the mark stays main unless disabled, and
    // only hover without a press adds the top outline.
    const PlayCase cases[] = {
        { "disabled", false, false, false, "dim2", "dim2", false },
        { "at rest", true, false, false, "dim3", "main", false },
        { "hovered", true, true, false, "main", "main", true },
        { "hovered and down", true, true, true, "dim2", "main", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto theme = paint_test::makePaletteTheme();
        PlayButton button (&theme);
        button.setButtonText ("input");
        button.setSize (200, 27);
        button.setEnabled (c.enabled);

        const auto image = paintButtonState (button, c.highlighted, c.down);
        // The area 9, 9, 7, 8 is the mark's painted bounds found in the corner test.
        EXPECT_EQ (coloursIn (image, { 9, 9, 7, 8 }, 200), Colours { c.markColour });
        EXPECT_EQ (coloursIn (image, { 26, 1, 173, 25 }), Colours { c.textColour });

        if (c.outlined)
            EXPECT_EQ (coloursIn (image, { 0, 0, 200, 1 }, 250), Colours { "dim3" });
        else
            EXPECT_TRUE (paint_test::isEmpty (image, { 0, 0, 200, 1 }));
    }
}

TEST (PlayButton, DefaultThemeDisabledMarkIsDim2)
{
    Theme theme;
    PlayButton button (&theme);
    button.setSize (100, 27);
    button.setEnabled (false);

    const auto image = paintButtonState (button, false, false);
    // (10, 13) lies inside the mark. 0xff262626 is the default that the palette test gives
    // fontDim2Color.
    EXPECT_EQ (argbAt (image, 10, 13), 0xff262626u);
}

//==============================================================================
namespace
{
struct ToggleCase
{
    const char* what;
    int roundBox;
    bool enabled, ticked, highlighted;
    const char* boxColour;
    bool filled;
    const char* textColour;
};
}

TEST (PlainToggleButton, TickBoxSizesAndTextOffsets)
{
    Theme theme;

    PlainToggleButton square (&theme);
    square.setButtonText ("Hm");
    square.setSize (120, 18);
    square.setToggleState (true, juce::dontSendNotification);
    const auto squareImage = paintButtonState (square, false, false);

    // The square box is 8 pixels, centred on y 9 of the 18-pixel height, so its top is at 9 - 4 =
    // 5. Its opposite corners are the default dim1 colour.
    EXPECT_EQ (paint_test::paintedBounds (squareImage, { 0, 0, 12, 18 }), juce::Rectangle<int> (0, 5, 8, 8));
    EXPECT_EQ (argbAt (squareImage, 0, 5), 0xff909090u);
    EXPECT_EQ (argbAt (squareImage, 7, 12), 0xff909090u);

    PlainToggleButton round (&theme);
    // roundBox 1 chooses a 6-pixel round box at 9 - 3 = 6, whose top-left pixel is only partly
    // covered.
    round.roundBox = 1;
    round.setButtonText ("Hm");
    round.setSize (120, 18);
    round.setToggleState (true, juce::dontSendNotification);
    const auto roundImage = paintButtonState (round, false, false);

    EXPECT_EQ (paint_test::paintedBounds (roundImage, { 0, 0, 11, 18 }), juce::Rectangle<int> (0, 6, 6, 6));
    EXPECT_EQ (argbAt (roundImage, 2, 8), 0xff909090u);
    EXPECT_LT (roundImage.getPixelAt (0, 6).getAlpha(), 255) << "round corners";

    // Text from x 14 (square) and 12 (round): the same text fitted from there, pixel for pixel.
    for (const auto& [image, textX] : { std::pair { squareImage, 14 }, std::pair { roundImage, 12 } })
    {
        // The reference is 120 - 18 = 102 wide, starting at the text x, and the comparison starts
        // at column 9, right of either box.
        const auto reference = paint_test::paintInto (120, 18, [textX = textX] (juce::Graphics& g) {
            g.setColour (juce::Colour (0xff909090));
            g.drawFittedText ("Hm", { textX, 0, 120 - 18, 18 }, juce::Justification::left, 1, 0.0f);
        });
        EXPECT_TRUE (paint_test::pixelsMatch (image, reference, { 9, 0, 111, 18 })) << "text at " << textX;
    }
}

TEST (PlainToggleButton, BoxAndTextColoursFollowTheState)
{
    // A ticked box is filled with the tick colour, and an unticked box is outlined in the text
    // colour. A disabled box draws dim2 and is never filled, even when ticked.
    const ToggleCase cases[] = {
        { "square ticked", 0, true, true, false, "tick", true, "dim1" },
        { "square ticked hovered", 0, true, true, true, "tick", true, "main" },
        { "square off", 0, true, false, false, "dim1", false, "dim1" },
        { "square off hovered", 0, true, false, true, "main", false, "main" },
        { "round off", 1, true, false, false, "dim1", false, "dim1" },
        { "round ticked hovered", 1, true, true, true, "tick", true, "main" },
        { "square disabled ticked", 0, false, true, true, "dim2", false, "dim2" },
        { "round disabled", 1, false, false, false, "dim2", false, "dim2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto theme = paint_test::makePaletteTheme();
        PlainToggleButton toggle (&theme);
        toggle.roundBox = c.roundBox;
        // The tick colour is read through a pointer into this case's theme.
        toggle.tickColour = &theme.accent1Color;
        toggle.setButtonText ("autoplay");
        toggle.setSize (120, 18);
        toggle.setToggleState (c.ticked, juce::dontSendNotification);
        toggle.setEnabled (c.enabled);

        const auto image = paintButtonState (toggle, c.highlighted, false);
        const int size = c.roundBox != 0 ? 6 : 8;
        // An 8-pixel box at y 5 or a 6-pixel box at y 6, as in the size test.
        const juce::Rectangle<int> box (0, 9 - size / 2, size, size);

        EXPECT_EQ (coloursIn (image, box, 128), Colours { c.boxColour });
        // The box centre is painted only when the box is filled.
        EXPECT_EQ (image.getPixelAt (size / 2, 9).getAlpha() > 0, c.filled) << "box centre";
        // The text area starts at x 12, which covers both text offsets.
        EXPECT_EQ (coloursIn (image, { 12, 0, 108, 18 }), Colours { c.textColour });
    }
}

TEST (PlainToggleButton, DisabledRoundBoxIsASquareOutline)
{
    Theme theme;
    PlainToggleButton toggle (&theme);
    toggle.roundBox = 1;
    toggle.setSize (120, 18);
    toggle.setEnabled (false);

    const auto image = paintButtonState (toggle, false, false);
    // Corners (0, 6) and (5, 11) of the 6-pixel box are fully covered in the default fontDim2Color
    // and the centre is empty, so a disabled round box draws as a square outline.
    EXPECT_EQ (argbAt (image, 0, 6), 0xff262626u);
    EXPECT_EQ (argbAt (image, 5, 11), 0xff262626u);
    EXPECT_EQ (image.getPixelAt (2, 8).getAlpha(), 0);
}

TEST (PlainToggleButton, TickColourIsReadThroughItsPointer)
{
    Theme theme;
    PlainToggleButton toggle (&theme);
    toggle.tickColour = &theme.mixEnvelopeColor;
    toggle.setSize (60, 18);
    toggle.setToggleState (true, juce::dontSendNotification);

    EXPECT_EQ (argbAt (paintButtonState (toggle, false, false), 3, 8), 0xff04cb8fu);

    // Changing the field after construction changes the next paint, since the pointer is read each
    // time.
    theme.mixEnvelopeColor = juce::Colour (0xff123456);
    EXPECT_EQ (argbAt (paintButtonState (toggle, false, false), 3, 8), 0xff123456u);
}

//==============================================================================
TEST (IconButton, IconSitsInTheFirstGridCellAndTextFollowsIt)
{
    Theme theme;
    IconButton button (&theme, "save as");
    button.setSize (120, 22);

    ASSERT_EQ (button.getNumChildComponents(), 1);
    auto* icon = button.getChildComponent (0);
    EXPECT_TRUE (icon->isVisible());
    // The 9-pixel icon sits one grid unit (9) from the left, with its top at 11 - 4 = 7, centred
    // on y 11 of the 22-pixel height.
    EXPECT_EQ (icon->getBounds(), juce::Rectangle<int> (9, 11 - 4, 9, 9));

    // Text in the theme typeface from the icon's right edge plus a grid unit: 18 + 9.
    const auto text = paintButtonState (button, false, false);
    const auto reference = paint_test::paintInto (120, 22, [&theme] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xff909090));
        // The reference is the theme typeface at 14 pixels from x 27, and the whole image must
        // match.
        g.setFont (juce::Font (theme.getThemeTypeface()).withHeight (14.0f));
        g.drawText ("save as", juce::Rectangle<float> (27.0f, 0.0f, 120.0f, 22.0f), juce::Justification::left, true);
    });
    EXPECT_TRUE (paint_test::pixelsMatch (text, reference, text.getBounds()));

    // The drawn arrow lies around the icon's cell.
    const auto image = paint_test::snapshot (button);
    const auto arrow = paint_test::paintedBounds (image, { 0, 0, 27, 22 });
    EXPECT_FALSE (arrow.isEmpty());
    // The arrow may reach 3 pixels beyond the icon's 9-pixel cell.
    EXPECT_TRUE (juce::Rectangle<int> (6, 4, 15, 15).contains (arrow)) << arrow.toString();
}

TEST (IconButton, TextAndIconColoursFollowTheState)
{
    auto theme = paint_test::makePaletteTheme();
    IconButton button (&theme, "save as");
    button.setSize (120, 22);
    const juce::Rectangle<int> iconArea (0, 0, 27, 22), textArea (27, 0, 93, 22);

    EXPECT_EQ (coloursIn (paintButtonState (button, false, false), textArea), Colours { "dim1" });
    EXPECT_EQ (coloursIn (paintButtonState (button, true, false), textArea), Colours { "main" });
    EXPECT_EQ (coloursIn (paintButtonState (button, true, true), textArea), Colours { "main" });
    // The icon is checked through snapshot because it is drawn by the child.
    EXPECT_EQ (coloursIn (paint_test::snapshot (button), iconArea), Colours { "main" }) << "white icon";

    button.setEnabled (false);
    // Disabled, the text dims to dim3 even while highlighted, and so does the icon.
    EXPECT_EQ (coloursIn (paintButtonState (button, true, false), textArea), Colours { "dim3" });
    EXPECT_EQ (coloursIn (paint_test::snapshot (button), iconArea), Colours { "dim3" });

    button.setEnabled (true);
    // Enabling the button again brings the icon back to main.
    EXPECT_EQ (coloursIn (paint_test::snapshot (button), iconArea), Colours { "main" });
}

TEST (IconButton, RestColourIsTakenAtConstruction)
{
    auto theme = paint_test::makePaletteTheme();
    IconButton button (&theme, "save as");
    button.setSize (120, 22);
    // Changed after construction, yet the resting text keeps the colour read when the button was
    // built.
    theme.fontDim1Color = juce::Colour (0xff00ff00);

    EXPECT_EQ (coloursIn (paintButtonState (button, false, false), { 27, 0, 93, 22 }), Colours { "dim1" });
}

//==============================================================================
TEST (FileDraggable, IconSquareAfterFirstLayout)
{
    Theme theme;
    FileDraggable draggable (&theme);
    draggable.setSize (107, 22);

    ASSERT_EQ (draggable.getNumChildComponents(), 1);
    auto* icon = draggable.getChildComponent (0);
    // The 13-pixel icon sits at x 7 with its top at 11 - 6 = 5.
    EXPECT_EQ (icon->getBounds(), juce::Rectangle<int> (7, 11 - 6, 13, 13));

    // Drawn at its own 12-unit size, centred in the square.
    const auto image = paint_test::snapshot (draggable);
    const auto drawn = paint_test::paintedBounds (image, { 0, 0, 29, 22 });
    // The icon is drawn inside its square and at least 11 pixels each way.
    EXPECT_TRUE (juce::Rectangle<int> (7, 5, 13, 13).contains (drawn)) << drawn.toString();
    EXPECT_GE (drawn.getWidth(), 11);
    EXPECT_GE (drawn.getHeight(), 11);

    // "drag and drop" from the icon's right edge plus a grid unit: 20 + 9.
    const auto reference = paint_test::paintInto (107, 22, [&theme] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xff909090));
        g.setFont (juce::Font (theme.getThemeTypeface()).withHeight (14.0f));
        g.drawText ("drag and drop", juce::Rectangle<float> (29.0f, 0.0f, 107.0f, 22.0f), juce::Justification::left, true);
    });
    // The comparison starts at column 21, just right of the icon, which ends at 20.
    EXPECT_TRUE (paint_test::pixelsMatch (image, reference, { 21, 0, 86, 22 }));
}

TEST (FileDraggable, IconStaysDim3UntilEnabledAgainThenTakesDim2)
{
    auto theme = paint_test::makePaletteTheme();
    FileDraggable draggable (&theme);
    draggable.setSize (120, 22);
    const juce::Rectangle<int> iconArea (0, 0, 29, 22), textArea (29, 0, 91, 22);

    // The icon starts in dim3 while the text is dim1.
    auto image = paint_test::snapshot (draggable);
    EXPECT_EQ (coloursIn (image, iconArea), Colours { "dim3" });
    EXPECT_EQ (coloursIn (image, textArea), Colours { "dim1" });

    draggable.setEnabled (false);
    image = paint_test::snapshot (draggable);
    // Disabled, both the icon and the text show dim3.
    EXPECT_EQ (coloursIn (image, iconArea), Colours { "dim3" });
    EXPECT_EQ (coloursIn (image, textArea), Colours { "dim3" });

    draggable.setEnabled (true);
    image = paint_test::snapshot (draggable);
    // Enabled again, the icon takes dim2 instead of its starting dim3, while the text returns to
    // dim1.
    EXPECT_EQ (coloursIn (image, iconArea), Colours { "dim2" });
    EXPECT_EQ (coloursIn (image, textArea), Colours { "dim1" });
}
