/*
 * Implements the window and mouse helpers for view tests. TestWindow puts a host component on the
 * desktop with the caller's component filling it, then pumps the message loop until the native
 * peer exists and shows. Mouse turns each move, press, drag and release into a call to that peer's
 * handleMouseEvent with its own clock, so the framework does its own hit-testing, capture and
 * click counting. ScopedAltKey and centreOf are small standalone helpers.
 */
#include "ViewTestHelpers.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace view_test
{
namespace
{
// Away from the middle of the test screen, where the X server keeps its pointer, so that
// no real pointer event reaches the window.
constexpr int windowX = 16;
constexpr int windowY = 16;
}

// content is only referenced, not owned, so the caller must keep it alive until the window is
// destroyed.
TestWindow::TestWindow (juce::Component& contentToShow, int width, int height)
    : content (contentToShow)
{
    // The host's bounds are in screen coordinates, and the content fills the host from its own
    // origin.
    host.setBounds (windowX, windowY, width, height);
    content.setBounds (0, 0, width, height);
    host.addAndMakeVisible (content);
    host.addToDesktop (0);
    host.setVisible (true);

    // Let the window map and deliver whatever the server sends on its appearance.
    testing_support::runMessageLoopUntil ([this] { return host.getPeer() != nullptr && host.isShowing(); }, 2000);
    // The extra 30 ms lets events sent on appearance arrive before the test starts, so they do not
    // mix with its own.
    testing_support::runMessageLoopFor (30);
}

TestWindow::~TestWindow()
{
    // Detached first, so the caller's component has no parent left once the host leaves the
    // desktop.
    host.removeChildComponent (&content);
    host.removeFromDesktop();
}

juce::ComponentPeer& TestWindow::getPeer() const
{
    auto* peer = host.getPeer();
    // Callers must ask only while the window is on the desktop.
    jassert (peer != nullptr);
    return *peer;
}

void Mouse::send (juce::Component& component, juce::Point<int> position, juce::ModifierKeys buttons, int advanceMs)
{
    // Every event moves the clock forward, by 10 ms unless told otherwise, so the peer sees
    // strictly increasing times.
    time += advanceMs;
    auto* peer = window.getPeer();
    // In a void function a failed ASSERT returns from send only, and the test goes on.
    ASSERT_NE (peer, nullptr) << "the mouse needs a component on the desktop";
    // Converts from the target component's coordinates to those of the peer's top-level component,
    // which is what handleMouseEvent takes.
    const auto inPeer = peer->getComponent().getLocalPoint (&component, position).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void Mouse::moveTo (juce::Component& component, juce::Point<int> position)
{
    // A new gesture: far enough in time from the last one never to count as its second click.
    send (component, position, {}, 2000);
}

void Mouse::press (juce::Component& component, juce::Point<int> position)
{
    // press and dragTo send the same event. The peer tells them apart by whether the button was
    // already down in the previous event.
    send (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

void Mouse::dragTo (juce::Component& component, juce::Point<int> position)
{
    send (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

void Mouse::release (juce::Component& component, juce::Point<int> position)
{
    // No buttons held, which the peer reads as the release of the earlier press.
    send (component, position, {});
}

void Mouse::drag (juce::Component& component, juce::Point<int> from, std::initializer_list<juce::Point<int>> steps)
{
    moveTo (component, from);
    press (component, from);
    // last starts at from, so with no steps the release happens where the press did.
    juce::Point<int> last = from;

    for (const auto& step : steps)
    {
        dragTo (component, step);
        last = step;
    }

    release (component, last);
}

void Mouse::click (juce::Component& component, juce::Point<int> position)
{
    moveTo (component, position);
    press (component, position);
    release (component, position);
}

void Mouse::doubleClick (juce::Component& component, juce::Point<int> position)
{
    moveTo (component, position);
    press (component, position);
    release (component, position);
    // The second press comes 10 ms after the first at the same place, close enough for the
    // framework to count a second click.
    press (component, position);
    release (component, position);
}

ScopedAltKey::ScopedAltKey()
{
    // Changes the framework's global modifier state, so it affects every component until the
    // destructor clears the alt flag alone.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::altModifier);
}

ScopedAltKey::~ScopedAltKey()
{
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::altModifier);
}

juce::Point<int> centreOf (const juce::Component& component)
{
    // Built from getX and getY, so the point is in the parent's coordinates. Integer division
    // rounds down, so a width of 107 gives x + 53.
    return { component.getX() + component.getWidth() / 2, component.getY() + component.getHeight() / 2 };
}
}
