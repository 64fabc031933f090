/*
 * Sets the slider up as a 0 to 100 value box shown with one decimal and a " dB" suffix: drags use
 * velocity mode instead of jumping to the mouse, and a double-click returns it to 0.
 */
#include "editor/NumberBox.h"

NumberBox::NumberBox()
{
    setSliderStyle (juce::Slider::LinearBar);
    setSliderSnapsToMousePosition (false);
    setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    setVelocityBasedMode (true);
    setVelocityModeParameters (0.5, 1, 0.09, false, juce::ModifierKeys::noModifiers);
    setDoubleClickReturnValue (true, 0.0);
    setWantsKeyboardFocus (true);
    setNumDecimalPlacesToDisplay (1);
    setTextValueSuffix (" dB");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setRange (0.0, 100.0, 0.01);
    setValue (0.0, juce::dontSendNotification);
}
