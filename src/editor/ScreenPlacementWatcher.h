#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Calls back whenever a component, or any component it lies in, moves, resizes, shows,
// hides, or joins or leaves a parent or a window: every change that can bring a part of it
// onto the screen or take it off. It must not outlive the component it watches.
class ScreenPlacementWatcher : private juce::ComponentListener
{
public:
    ScreenPlacementWatcher (juce::Component& componentToWatch, std::function<void()> onChange);
    ~ScreenPlacementWatcher() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void watchAncestors();
    void forgetAncestors();

    juce::Component& component;
    std::function<void()> callback;
    juce::Array<juce::Component*> ancestors;

    JUCE_DECLARE_NON_COPYABLE (ScreenPlacementWatcher)
};
