/*
 * Renders painters or whole components into transparent offscreen ARGB images, then measures what
 * landed there: where alpha lies, how much, which palette colours appear, and whether two images
 * agree pixel for pixel. The paintedBounds overload that takes an area is the base that isEmpty
 * and pixelsMatch build on. makePaletteTheme and coloursIn share one palette table, so a colour
 * painted from that theme maps back to its name.
 */
#include "PaintTestHelpers.h"

namespace paint_test
{
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    // The final true clears the image to transparent, so any alpha left afterwards came from the
    // painter.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

juce::Image snapshot (juce::Component& component)
{
    // The true flag makes the component paint while ignoring its own alpha level.
    return paintInto (component.getWidth(), component.getHeight(),
                      [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

juce::Rectangle<int> paintedBounds (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha)
{
    // Clipping keeps getPixelAt in range; an area wholly outside the image leaves the loops empty.
    area = area.getIntersection (image.getBounds());
    // Right stays at -1 until some pixel qualifies, which marks that nothing was found.
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (image.getPixelAt (x, y).getAlpha() >= minimumAlpha)
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }
        }
    }

    if (right < 0)
        return {};

    // Right and bottom are inclusive, so they get one added; a single hit at (3,5) gives a 1x1
    // rectangle at (3,5).
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

juce::Rectangle<int> paintedBounds (const juce::Image& image, int minimumAlpha)
{
    return paintedBounds (image, image.getBounds(), minimumAlpha);
}

double coverage (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();

    // For example, a 2x2 area painted at half alpha sums to 2.0.
    return sum;
}

bool isEmpty (const juce::Image& image, juce::Rectangle<int> area)
{
    // Uses the default minimumAlpha of 1, so any pixel that is not fully transparent makes the
    // area non-empty.
    return paintedBounds (image, area).isEmpty();
}

namespace
{
struct PaletteEntry
{
    const char* name;
    juce::uint32 argb;
};

// Order matters, because makePaletteTheme picks entries by index; "background" gets no theme field
// but can still be matched.
const PaletteEntry palette[] = {
    { "main", 0xffffffff },
    { "dim1", 0xffff0000 },
    { "dim2", 0xff00ff00 },
    { "dim3", 0xff0000ff },
    { "error", 0xffffff00 },
    { "tick", 0xffff00ff },
    { "background", 0xff000000 },
};
}

Theme makePaletteTheme()
{
    Theme theme;
    theme.fontMainColor = juce::Colour (palette[0].argb);
    theme.fontDim1Color = juce::Colour (palette[1].argb);
    theme.fontDim2Color = juce::Colour (palette[2].argb);
    theme.fontDim3Color = juce::Colour (palette[3].argb);
    theme.fontErrorColor = juce::Colour (palette[4].argb);
    theme.accent1Color = juce::Colour (palette[5].argb);
    return theme;
}

std::set<juce::String> coloursIn (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha)
{
    std::set<juce::String> found;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel.getAlpha() < minimumAlpha)
                continue;

            juce::String nearest = "other";

            for (const auto& entry : palette)
            {
                const juce::Colour colour (entry.argb);
                // Manhattan distance over RGB only, with alpha ignored.
                const auto distance = std::abs (pixel.getRed() - colour.getRed())
                                    + std::abs (pixel.getGreen() - colour.getGreen())
                                    + std::abs (pixel.getBlue() - colour.getBlue());

                // Palette colours lie at least 255 apart, so a pixel is within 24 of at most one
                // entry; (250,10,5) is 20 from dim1.
                if (distance <= 24)
                    nearest = entry.name;
            }

            found.insert (nearest);
        }
    }

    return found;
}

testing::AssertionResult pixelsMatch (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area)
{
    // Clips to both images, so only pixels present in each are compared.
    area = area.getIntersection (actual.getBounds()).getIntersection (expected.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (argbAt (actual, x, y) != argbAt (expected, x, y))
                return testing::AssertionFailure() << "pixels differ at " << x << "," << y << ": "
                                                   << juce::String::toHexString ((int) argbAt (actual, x, y)) << " vs "
                                                   << juce::String::toHexString ((int) argbAt (expected, x, y));

    // An area where the expected image is blank fails, so two empty regions cannot pass as a
    // match.
    if (paintedBounds (expected, area).isEmpty())
        return testing::AssertionFailure() << "nothing to compare in " << area.toString();

    return testing::AssertionSuccess();
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
}
