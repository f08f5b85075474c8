// The single-instance marker: a property on the full-screen window, looked for
// among the root's children and their children (a window manager's frames).
#include "platform/linux/display/marker.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// The two functions meet only in the X server: markFullScreen sets a property on a window, and
// raiseRunningFullScreen, called in a later process, looks for that name and raises the window
// that has it. Each opens a connection of its own and closes it before returning, so the process
// keeps no state between calls. The server drops the property with its window.
constexpr const char* fullScreenMarker = "_VELLUMINE_SCREEN_SAVER";

}  // namespace

bool raiseRunningFullScreen() {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    const Atom marker = XInternAtom(x, fullScreenMarker, False);
    bool found = false;
    // The window is a child of the root, or of its frame under a window manager.
    std::vector<::Window> candidates;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            candidates.push_back(children[i]);
            ::Window* inner = nullptr;
            unsigned innerCount = 0;
            ::Window innerRoot = 0, innerParent = 0;
            if (XQueryTree(x, children[i], &innerRoot, &innerParent, &inner, &innerCount)) {
                // A window without children gives null and a count of 0, which inserts nothing.
                candidates.insert(candidates.end(), inner, inner + innerCount);
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    for (::Window candidate : candidates) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // Success alone proves nothing: a window without the property also returns it, with type
        // None. The stored value is not compared.
        if (XGetWindowProperty(x, candidate, marker, 0, 1, False, AnyPropertyType, &type, &format, &items,
                               &left, &data) == Success &&
            type != None) {
            XRaiseWindow(x, candidate);
            found = true;
        }
        if (data)
            XFree(data);
        if (found)
            break;
    }
    // Closing also flushes the buffered raise request to the server.
    XCloseDisplay(x);
    return found;
}

void markFullScreen(unsigned long window) {
    if (!window)
        return;
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return;
    const Atom marker = XInternAtom(x, fullScreenMarker, False);
    // Format 32 makes Xlib read an array of long, even where long has 64 bits, so the pid is
    // widened first.
    const long pid = getpid();
    XChangeProperty(x, window, marker, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                    1);
    XCloseDisplay(x);
}

}  // namespace platform
