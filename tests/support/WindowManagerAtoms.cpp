/*
 * Interns a fixed list of window-manager atom names on a process-wide X connection so that they
 * exist on the server before JUCE creates windows. The connection is opened once and never closed.
 */
#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace testing_support
{
void createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // Static, so the display is opened on the first call that reaches here and stays open for the
    // process; if that open fails, the null result is kept and later calls return below.
    static Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                            "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_STATE_SKIP_TASKBAR",
                            "_NET_WM_STATE_ABOVE", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_ICON", "UTF8_STRING",
                            "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "XdndAware", "XdndEnter",
                            "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
                            "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionPrivate", "XdndProxy",
                            "CLIPBOARD", "TARGETS", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED" };

    for (auto* name : names)
        XInternAtom (display, name, False);

    // Waits until the server has processed every intern request, so the atoms exist on return.
    XSync (display, False);
}
}
