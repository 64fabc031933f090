#include "EditorTestSupport.h"
#include "ViewTestHelpers.h"

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

using editor_testing::EditorTest;

// Views are tested in real windows on the test display (a bare X server in CI).
TEST (DesktopWindow, AComponentCanLiveInARealWindow)
{
    juce::Component component;
    component.setBounds (10, 10, 100, 80);
    component.addToDesktop (0);
    component.setVisible (true);
    testing_support::runMessageLoopFor (20);

    ASSERT_NE (component.getPeer(), nullptr);
    EXPECT_EQ (component.getPeer()->getBounds().getWidth(), 100);
    component.removeFromDesktop();
    EXPECT_EQ (component.getPeer(), nullptr);
}

//==============================================================================
// An editor built while an input is loaded (a reopened plug-in window, a reloaded project,
// a Standalone start) places its selection markers before it is on screen, where none of
// them can show. Once on screen, however it gets there, all three show and can be dragged.
namespace
{
struct WindowArrival
{
    const char* name;
    std::function<void (juce::Component& window, juce::Component& editor)> arrive;
};

// Away from the middle of the test screen, where the X server keeps its pointer.
const juce::Rectangle<int> windowBounds { 16, 16, 990, 504 };

const WindowArrival windowArrivals[] = {
    { "a window put on screen with the editor in it",
      [] (juce::Component& window, juce::Component& editor)
      {
          window.setBounds (windowBounds);
          window.addAndMakeVisible (editor);
          window.addToDesktop (0);
          window.setVisible (true);
      } },
    { "the editor added to a window on screen",
      [] (juce::Component& window, juce::Component& editor)
      {
          window.setBounds (windowBounds);
          window.addToDesktop (0);
          window.setVisible (true);
          window.addAndMakeVisible (editor);
      } },
    { "a window on screen that grows to the editor's size after taking it in",
      [] (juce::Component& window, juce::Component& editor)
      {
          window.setBounds (windowBounds.withSize (100, 50));
          window.addToDesktop (0);
          window.setVisible (true);
          window.addAndMakeVisible (editor);
          window.setSize (windowBounds.getWidth(), windowBounds.getHeight());
      } },
};
}

TEST_F (EditorTest, EditorBuiltOffScreenShowsDraggableMarkersOnScreen)
{
    ASSERT_TRUE (processor->loadInputFile (editor_testing::writeKickFile (folder, "kick.wav")));
    ASSERT_TRUE (waitForIdleEngine());

    for (const auto& arrival : windowArrivals)
    {
        SCOPED_TRACE (arrival.name);
        openEditor();
        auto& view = editor->inputComponent;
        ASSERT_TRUE (view.isEnabled());
        ASSERT_FALSE (view.getStartMarker().isVisible()) << "placed off screen";

        {
            juce::Component window;
            arrival.arrive (window, *editor);
            testing_support::runMessageLoopFor (30);
            ASSERT_NE (window.getPeer(), nullptr);
            ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 990, 504));

            auto& start = view.getStartMarker();
            auto& end = view.getEndMarker();
            auto& middle = view.getMiddleMarker();
            EXPECT_TRUE (start.isVisible());
            EXPECT_TRUE (end.isVisible());
            EXPECT_TRUE (middle.isVisible());

            // Each marker takes a drag of 20 pixels to the right, and the processor follows.
            view_test::Mouse mouse (window);
            auto dragRight = [&] (juce::Component& marker)
            {
                const auto from = view.getLocalPoint (&marker, marker.getLocalBounds().getCentre());
                mouse.drag (view, from, { from.translated (10, 0), from.translated (20, 0) });
            };

            const auto before = std::make_pair (processor->selectionStart, processor->selectionEnd);
            dragRight (start);
            EXPECT_GT (processor->selectionStart, before.first);
            EXPECT_EQ (processor->selectionEnd, before.second);

            const auto afterStart = processor->selectionStart;
            dragRight (end);
            EXPECT_EQ (processor->selectionStart, afterStart);
            EXPECT_GT (processor->selectionEnd, before.second);

            const auto afterEnd = std::make_pair (processor->selectionStart, processor->selectionEnd);
            dragRight (middle);
            EXPECT_GT (processor->selectionStart, afterEnd.first);
            EXPECT_GT (processor->selectionEnd, afterEnd.second);

            EXPECT_EQ (processor->selectionStart, view.getStart());
            EXPECT_EQ (processor->selectionEnd, view.getEnd());
            window.removeChildComponent (editor.get());
        }

        closeEditor();
    }
}
