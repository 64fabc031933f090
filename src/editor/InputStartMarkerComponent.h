#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A selection edge of the input view: a one-pixel line at its centre, the full height of
// the view, dragged sideways. Used for both the start and the end of the selection.
class InputStartMarkerComponent : public juce::Component,
                                  public juce::SettableTooltipClient
{
public:
    explicit InputStartMarkerComponent (const Theme& themeToCopy);
    ~InputStartMarkerComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called after every drag step.
    std::function<void()> onDrag;

private:
    Theme theme;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputStartMarkerComponent)
};
