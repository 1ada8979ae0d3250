// Test tool: asks every top-level window titled NAME to close, the way a
// window manager's close button does (WM_DELETE_WINDOW), so end-to-end tests
// can press "close" without a window manager running.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Windows come and go while the tree is walked (tooltips, popups): a window
// that vanished between listing and asking is simply not there any more.
int ignore_vanished_windows(Display*, XErrorEvent*) { return 0; }

int send_close(Display* display, Window window, const std::string& name, Atom protocols, Atom delete_window) {
    int sent = 0;
    char* title = nullptr;
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    if (XFetchName(display, window, &title) && title) {
        if (viewable && name == title) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
            ++sent;
        }
        XFree(title);
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) sent += send_close(display, children[i], name, protocols, delete_window);
        if (children) XFree(children);
    }
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: x11_close_window NAME\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("x11_close_window: no display\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_vanished_windows);
    const int sent = send_close(display, DefaultRootWindow(display), argv[1],
                                XInternAtom(display, "WM_PROTOCOLS", False),
                                XInternAtom(display, "WM_DELETE_WINDOW", False));
    XFlush(display);
    XCloseDisplay(display);
    std::printf("%d\n", sent);
    return sent > 0 ? 0 : 1;
}
