#include "editor/ScreenPlacementWatcher.h"

ScreenPlacementWatcher::ScreenPlacementWatcher (juce::Component& componentToWatch, std::function<void()> onChange)
    : component (componentToWatch),
      callback (std::move (onChange))
{
    component.addComponentListener (this);
    watchAncestors();
}

ScreenPlacementWatcher::~ScreenPlacementWatcher()
{
    forgetAncestors();
    component.removeComponentListener (this);
}

void ScreenPlacementWatcher::componentMovedOrResized (juce::Component&, bool, bool)
{
    // A window that grows or moves can uncover the component without moving it.
    callback();
}

void ScreenPlacementWatcher::componentVisibilityChanged (juce::Component&)
{
    callback();
}

void ScreenPlacementWatcher::componentParentHierarchyChanged (juce::Component&)
{
    // A new parent or a new window: the chain of components to watch has changed.
    forgetAncestors();
    watchAncestors();
    callback();
}

void ScreenPlacementWatcher::componentBeingDeleted (juce::Component& deleted)
{
    // Its listener list goes with it.
    ancestors.removeFirstMatchingValue (&deleted);
}

void ScreenPlacementWatcher::watchAncestors()
{
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        parent->addComponentListener (this);
        ancestors.add (parent);
    }
}

void ScreenPlacementWatcher::forgetAncestors()
{
    for (auto* parent : ancestors)
        parent->removeComponentListener (this);

    ancestors.clear();
}
