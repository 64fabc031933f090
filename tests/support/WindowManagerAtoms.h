#pragma once

namespace testing_support
{
// Under a bare X server (Xvfb without a window manager) the window-manager atoms do not
// exist, and JUCE's window creation then fails with a fatal X error. This creates them and
// keeps a connection open so the server does not reset them. Does nothing without a display.
void createWindowManagerAtoms();
}
