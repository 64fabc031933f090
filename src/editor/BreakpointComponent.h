#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The draggable handle of one envelope breakpoint: a small square or circle whose tooltip
// is the breakpoint's text. Double-clicking asks for its deletion.
class BreakpointComponent : public juce::SettableTooltipClient,
                            public juce::Component
{
public:
    BreakpointComponent (const juce::Colour* colourToUse, int size, int isCircular);
    ~BreakpointComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void setCircular (int isCircular) noexcept { circular = isCircular; }
    int isCircular() const noexcept { return circular; }

    // Called after every drag step.
    std::function<void()> onMoved = [] {};
    // Called on a double-click; the owner may delete this handle from inside it.
    std::function<void()> onDelete = [] {};
    // Called first in every mouse handler.
    std::function<void()> onMouseActivity = [] {};

private:
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    const juce::Colour* colour;
    int circular;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BreakpointComponent)
};
