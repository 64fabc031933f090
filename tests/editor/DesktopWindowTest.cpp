#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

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
