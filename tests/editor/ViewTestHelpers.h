#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Helpers for testing views in a real window with mouse input delivered the way a native
// window delivers it: through the window's peer, so that hit-testing, mouse capture,
// dragging and double-click detection are the framework's own.
namespace view_test
{
// A desktop window that shows one component at its top left.
class TestWindow
{
public:
    TestWindow (juce::Component& content, int width, int height);
    ~TestWindow();

    juce::ComponentPeer& getPeer() const;
    juce::Component& getHost() noexcept { return host; }

private:
    juce::Component host;
    juce::Component& content;
};

// A mouse driven through a window's peer. Positions are in the coordinates of the given
// component; event times advance by themselves, and separate gestures are kept apart so
// that they never merge into a double-click.
class Mouse
{
public:
    explicit Mouse (TestWindow& windowToUse) : window (windowToUse.getHost()) {}
    // Any component that is on the desktop.
    explicit Mouse (juce::Component& desktopComponent) : window (desktopComponent) {}

    void moveTo (juce::Component& component, juce::Point<int> position);
    void press (juce::Component& component, juce::Point<int> position);
    void dragTo (juce::Component& component, juce::Point<int> position);
    void release (juce::Component& component, juce::Point<int> position);

    // Moves there, presses, drags through the steps and releases at the last one.
    void drag (juce::Component& component, juce::Point<int> from, std::initializer_list<juce::Point<int>> steps);
    void click (juce::Component& component, juce::Point<int> position);
    void doubleClick (juce::Component& component, juce::Point<int> position);

private:
    void send (juce::Component& component, juce::Point<int> position, juce::ModifierKeys buttons, int advanceMs = 10);

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Holds ALT down in the current modifier keys for its lifetime.
struct ScopedAltKey
{
    ScopedAltKey();
    ~ScopedAltKey();
};

juce::Point<int> centreOf (const juce::Component& component);
}
