/*
 * Tests the behaviour, not the painting, of four small widgets. FileButton's text is checked for
 * existing, missing and empty files. NumberBox is checked for its slider setup, its value text and
 * its value callback. FileDraggable must forward mouse drags to onDrag, and AlertLabel must
 * repaint its whole bounds when its text or enablement changes, watched through a RepaintRecorder
 * on the parent.
 */
#include "editor/AlertLabel.h"
#include "editor/FileButton.h"
#include "editor/FileDraggable.h"
#include "editor/NumberBox.h"

#include "RepaintRecorder.h"

#include <gtest/gtest.h>

#include <functional>

TEST (FileButton, ShowsTheFullPathOnlyForAFileThatExists)
{
    const Theme theme;
    FileButton button ("Select an audio file", theme, juce::Font::underlined, juce::Justification::left, true,
                       juce::MouseCursor::NormalCursor);

    // A real file on disk is needed because the button shows the path only for a file that exists.
    juce::TemporaryFile temporary (".wav");
    ASSERT_TRUE (temporary.getFile().create().wasOk());

    button.setFile (temporary.getFile());
    EXPECT_EQ (button.getButtonText(), temporary.getFile().getFullPathName());

    // A sibling in the same temporary folder that is never created, and is checked to be absent
    // before use.
    const juce::File missing = temporary.getFile().getSiblingFile ("no-such-input-file.wav");
    ASSERT_FALSE (missing.exists());
    button.setFile (missing);
    EXPECT_EQ (button.getButtonText(), "Select an audio file");

    // A real file is set first, so the empty File must actively bring the placeholder back.
    button.setFile (temporary.getFile());
    button.setFile (juce::File());
    EXPECT_EQ (button.getButtonText(), "Select an audio file");
}

TEST (NumberBox, IsAnEditableDecibelBarDraggedByVelocity)
{
    NumberBox box;

    EXPECT_EQ (box.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_FALSE (box.getSliderSnapsToMousePosition());
    EXPECT_EQ (box.findColour (juce::Slider::trackColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (box.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (box.isTextBoxEditable());
    EXPECT_EQ (box.getTextBoxWidth(), 60);
    EXPECT_EQ (box.getTextBoxHeight(), 20);

    EXPECT_TRUE (box.getVelocityBasedMode());
    EXPECT_DOUBLE_EQ (box.getVelocitySensitivity(), 0.5);
    EXPECT_EQ (box.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (box.getVelocityOffset(), 0.09);
    EXPECT_FALSE (box.getVelocityModeIsSwappable());

    EXPECT_TRUE (box.isDoubleClickReturnEnabled());
    EXPECT_EQ (box.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE (box.getWantsKeyboardFocus());
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    EXPECT_EQ (box.getMinimum(), 0.0);
    EXPECT_EQ (box.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (box.getInterval(), 0.01);
    EXPECT_EQ (box.getValue(), 0.0);

    // One decimal place survives the range's finer interval, with the unit after it.
    EXPECT_EQ (box.getTextFromValue (3.14159), "3.1 dB");
    EXPECT_EQ (box.getTextFromValue (0.0), "0.0 dB");

    // The editor's own range and continuous interval keep the display.
    box.setRange (-12.0, 6.0, 0.0);
    // -2.26 shows as -2.3, still one decimal after the range changed to a continuous interval.
    EXPECT_EQ (box.getTextFromValue (-2.26), "-2.3 dB");
}

TEST (NumberBox, ValueChangesReportThroughTheSliderCallback)
{
    NumberBox box;
    int changes = 0;
    box.onValueChange = [&changes] { ++changes; };

    // sendNotificationSync calls onValueChange before setValue returns, so the count is already 1.
    box.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (box.getValue(), 4.0);
}

TEST (FileDraggable, ReportsEveryDragWithItsEvent)
{
    Theme theme;
    FileDraggable draggable (&theme);
    draggable.setSize (107, 22);

    EXPECT_EQ (draggable.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // A drag event at (30, 7) whose mouse-down was at (10, 10), marked as dragged with one click.
    const juce::MouseEvent event (source, { 30.0f, 7.0f }, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &draggable, &draggable, now, { 10.0f, 10.0f }, now, 1, true);

    draggable.mouseDrag (event); // the initial handler does nothing

    std::vector<juce::Point<float>> positions;
    draggable.onDrag = [&positions] (const juce::MouseEvent& e) { positions.push_back (e.position); };
    draggable.mouseDrag (event);
    // withNewPosition keeps the rest of the event and moves only its position, so the second
    // recorded point must be (40, 9).
    draggable.mouseDrag (event.withNewPosition (juce::Point<float> (40.0f, 9.0f)));

    // Only the two calls made after onDrag was set are recorded.
    ASSERT_EQ (positions.size(), 2u);
    EXPECT_EQ (positions[0], juce::Point<float> (30.0f, 7.0f));
    EXPECT_EQ (positions[1], juce::Point<float> (40.0f, 9.0f));
}

TEST (AlertLabel, RepaintsItsAreaWhenItsTextOrEnablementChanges)
{
    struct Case
    {
        const char* name;
        bool enabledBefore;
        std::function<void (AlertLabel&, juce::Component& parent)> change;
    };

    // Each case sets the label's starting enablement, then changes its text, its own enablement,
    // or its parent's enablement, which changes whether the label counts as enabled.
    const Case cases[] = {
        { "a new text while shown", true, [] (AlertLabel& label, juce::Component&) { label.setText ("another message"); } },
        { "disabled", true, [] (AlertLabel& label, juce::Component&) { label.setEnabled (false); } },
        { "enabled", false, [] (AlertLabel& label, juce::Component&) { label.setEnabled (true); } },
        { "its parent disabled", true, [] (AlertLabel&, juce::Component& parent) { parent.setEnabled (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        parent.setSize (300, 60);
        // A fresh parent and label for each case, so one case's repaints never count in another.
        AlertLabel label { Theme() };
        label.setBounds (20, 30, 200, 22);
        label.setText ("the selected area is too short");
        label.setEnabled (c.enabledBefore);
        parent.addAndMakeVisible (label);
        // Made after the set-up, so only repaints caused by the change are recorded.
        RepaintRecorder recorder (parent);

        c.change (label, parent);

        // The whole label area must be repainted, not just part of it.
        EXPECT_TRUE (recorder.repaintedAll (label.getBounds()));
    }
}
