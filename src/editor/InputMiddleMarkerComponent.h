#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small box on the input view's bottom edge, between the selection's edges, that
// moves the whole selection when dragged sideways.
class InputMiddleMarkerComponent : public juce::Component,
                                  public juce::SettableTooltipClient
{
public:
    explicit InputMiddleMarkerComponent (const Theme& themeToCopy);
    ~InputMiddleMarkerComponent() override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMiddleMarkerComponent)
};
