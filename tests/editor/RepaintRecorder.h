#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// A parent that records every area repainted inside it, in its own coordinates, so a test
// can tell which parts of the screen a change would redraw without painting anything. The
// framework tells a component's cached image of each repaint on its way to the window; the
// recorder's cached image writes the areas down and passes the repaint on, so it works in
// a window and without one. It draws nothing itself.
class RepaintRecorder : public juce::Component
{
public:
    // Shows the content filling the recorder, at the content's present size.
    explicit RepaintRecorder (juce::Component& content);
    ~RepaintRecorder() override;

    void resized() override;

    void clear();
    const juce::RectangleList<int>& getRepaintedArea() const noexcept { return repainted; }

    // Whether every pixel of the area (in the recorder's coordinates) was repainted.
    testing::AssertionResult repaintedAll (juce::Rectangle<int> area) const;

private:
    class Recorder;

    juce::Component& content;
    juce::RectangleList<int> repainted;
};
