/*
 * Draws the framework's stock widgets in the theme's colours: buttons as a background fill with a
 * one-pixel outline, tick boxes as a grid-unit square that is filled when ticked, linear sliders
 * as their caption only with the value in a right-aligned text box, and tooltips as balanced text
 * over a half-transparent background. Text editor outlines and rotary sliders draw nothing.
 * makeThemeFont gives labels and the slider's text editor the theme's typeface at height 14,
 * reading the theme through the pointer on each call.
 */
#include "editor/CustomLookAndFeel.h"

CustomLookAndFeel::CustomLookAndFeel (Theme* themeToUse)
    : theme (themeToUse)
{
}

juce::Font CustomLookAndFeel::makeThemeFont() const
{
    return juce::Font (theme->getThemeTypeface()).withHeight (14.0f);
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds();

    g.setColour (theme->backgroundColor);
    g.fillRect (bounds);

    // Disabled wins over every other state; a pressed button, hovered or not, gets the same dim
    // outline as an idle one, so only hovering without a press lights the outline.
    if (! button.isEnabled())
        g.setColour (theme->fontDim3Color);
    else if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        g.setColour (theme->fontMainColor);
    else
        g.setColour (theme->fontDim2Color);

    g.drawRect (bounds, 1);
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.isEnabled() ? theme->fontMainColor : theme->fontDim3Color);

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // Example: a 90 by 20 button with a 14-high font gives yIndent min(4, 6) = 4, cornerSize 10,
    // fontHeight 8, and side indents min(8, 2 + 10 / 2) = 7, so the text gets a 76 by 12 box at
    // (7, 4); a side connected to another button uses a quarter of the corner size instead of
    // half.
    const auto yIndent = juce::jmin (4, juce::roundToInt (0.3f * static_cast<float> (height)));
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (0.6f * font.getHeight());
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // A button too narrow for its indents draws no text instead of fitting it into a box of zero
    // or negative width.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float,
                                     bool ticked, bool, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto size = static_cast<float> (theme->gridUnit);
    // The box is one grid unit square, centred in the component, whatever position and size the
    // caller passes in.
    const auto box = component.getLocalBounds().toFloat().withSizeKeepingCentre (size, size);

    g.setColour (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown ? theme->fontMainColor
                                                                           : theme->fontDim1Color);

    if (ticked)
        g.fillRect (box);
    else
        g.drawRect (box, 1.0f);
}

void CustomLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void CustomLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                    const juce::Rectangle<float>& body)
{
    g.setColour (juce::Colour (bubbleColour));
    g.fillRect (body);
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited its text editor shows the text, so drawing it here too would
    // show it twice.
    if (label.isBeingEdited())
        return;

    g.setColour (label.isEnabled() ? theme->fontDim1Color : theme->fontDim2Color);
    g.setFont (getLabelFont (label));
    g.drawText (label.getText(), label.getLocalBounds().toFloat(), label.getJustificationType(), true);
}

juce::Font CustomLookAndFeel::getLabelFont (juce::Label&)
{
    return makeThemeFont();
}

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only the caption: the value is read and dragged in the text box.
    g.setColour (slider.isMouseOverOrDragging() ? theme->fontMainColor : theme->fontDim1Color);
    // Colons are removed, so a title written as "gain:" shows as "gain".
    g.drawText (slider.getTitle().removeCharacters (":"), slider.getLocalBounds().toFloat(),
                juce::Justification::left, true);
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::right);

    // The text editor exists only while shown, so its colours and font are set each time it opens;
    // the callback uses this look-and-feel's theme, so the look-and-feel must outlive the label.
    label->onEditorShow = [this, label]
    {
        auto* editor = label->getCurrentTextEditor();

        if (editor == nullptr)
            return;

        editor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        // White at zero alpha, so the outline cannot be seen.
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (static_cast<juce::uint8> (0)));
        editor->setJustification (label->getJustificationType());

        const auto font = makeThemeFont();
        editor->setFont (font);
        editor->applyFontToAllText (font);
    };

    return label;
}

void CustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    // Nothing shows until the pointer is over the resizer or dragging it.
    if (! isMouseOver && ! isMouseDragging)
        return;

    const auto width = static_cast<float> (w);
    const auto height = static_cast<float> (h);

    g.setColour (theme->fontDim1Color);

    // Two diagonals from the bottom edge to the right edge: for a 16 by 16 resizer they run from
    // (0, 17) to (17, 0) and from (8, 17) to (17, 8).
    for (const auto f : { 0.0f, 0.5f })
        g.drawLine (width * f, height + 1.0f, width + 1.0f, height * f, 1.0f);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Alpha 0x80 is about half opaque, so what lies beneath stays visible.
    g.setColour (theme->backgroundColor.withAlpha (static_cast<juce::uint8> (0x80)));
    g.fillRect (0, 0, width, height);

    juce::AttributedString layoutText;
    layoutText.setJustification (juce::Justification::centred);
    layoutText.append (text, juce::Font (13.0f, juce::Font::bold), theme->fontDim1Color);

    juce::TextLayout layout;
    // Lines are wrapped near 400 pixels with balanced lengths and drawn, centred by the string's
    // justification, within the tooltip's bounds.
    layout.createLayoutWithBalancedLineLengths (layoutText, 400.0f);
    layout.draw (g, { static_cast<float> (width), static_cast<float> (height) });
}
