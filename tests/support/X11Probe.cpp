/*
 * Watches and drives windows on an X display over a connection separate from the program under
 * test. Queries ask the server directly, while input and client messages are queued and flushed at
 * once, because no event loop runs here to send them. Errors reach a process-wide handler and land
 * in one shared variable, which takeLastError reads after a round trip; focus depends on that. The
 * window search builds on windowName and cardinalProperty, and capture on geometry. Only
 * construction, destruction and takeLastError cope with a failed connection, so check connected()
 * before calling anything else that uses the display.
 */
#include "tests/support/X11Probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <thread>

namespace testsupport {

namespace {

// Other windows come and go while tests look at them; an error on the probe
// connection must fail the check, not end the process as Xlib's default does.
int lastErrorCode = 0;

// Xlib calls this while it is reading from the connection, so it may only store the code and must
// not make X requests. A later error overwrites one not yet taken.
int recordError(Display*, XErrorEvent* event) {
    lastErrorCode = event->error_code;
    return 0;
}

}  // namespace

X11Probe::X11Probe(const char* displayName) {
    display_ = XOpenDisplay(displayName);
    // The handler belongs to the process, not to this display: errors on other Xlib connections in
    // the same process are recorded here too.
    if (display_ != nullptr) XSetErrorHandler(recordError);
}

int X11Probe::takeLastError() {
    // Requests are buffered and their errors come back later. The round trip makes the server work
    // through everything sent so far, so an error is recorded before the code is read.
    if (display_ != nullptr) XSync(display_, False);
    int code = lastErrorCode;
    lastErrorCode = 0;
    return code;
}

X11Probe::~X11Probe() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::string X11Probe::windowName(unsigned long window) {
    char* name = nullptr;
    std::string result;
    // A window without a name and one that is already gone both give the empty string.
    if (XFetchName(display_, window, &name) && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

unsigned long X11Probe::findWindowByName(const std::string& name, long pid) {
    // Depth first from the root: under a window manager the program's window
    // sits inside the manager's frame.
    std::vector<Window> pending = {DefaultRootWindow(display_)};
    // Names are tested when children are listed, not when a window is popped, so the root's own
    // name is never compared. With A and B under the root and C inside A, the order is A, B, C.
    while (!pending.empty()) {
        Window window = pending.back();
        pending.pop_back();
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window can vanish between being queued and being queried; the search then goes on with
        // the rest.
        if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            bool named = windowName(children[i]) == name;
            // The owner is read only after the name matched, which saves a round trip for the
            // others. A window without _NET_WM_PID never matches a given pid.
            if (named && pid != 0) {
                std::vector<unsigned long> owner = cardinalProperty(children[i], "_NET_WM_PID");
                named = !owner.empty() && owner[0] == static_cast<unsigned long>(pid);
            }
            if (named) {
                Window found = children[i];
                // Returning from inside the loop skips the XFree below, so the list is freed here.
                XFree(children);
                return found;
            }
            pending.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    return 0;
}

X11Probe::Geometry X11Probe::geometry(unsigned long window) {
    Geometry g;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    // A failed query leaves the size at zero, which capture takes as nothing to read.
    if (!XGetGeometry(display_, window, &root, &x, &y, &g.width, &g.height, &border, &depth)) return g;
    // XGetGeometry gives a position relative to the parent, which may be a manager's frame.
    // Translating the window's own origin gives root coordinates: at 4,24 inside a frame at 100,50
    // it becomes 104,74.
    XTranslateCoordinates(display_, window, root, 0, 0, &g.x, &g.y, &child);
    return g;
}

bool X11Probe::isViewable(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<long> X11Probe::motifHints(unsigned long window) {
    std::vector<long> hints;
    // With True the atom is looked up but not created. If it does not exist, no window can carry
    // the property.
    Atom property = XInternAtom(display_, "_MOTIF_WM_HINTS", True);
    if (property == None) return hints;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 5 covers the five fields. Xlib hands format-32 data over
    // as an array of long, even where long has 64 bits, hence the cast below.
    if (XGetWindowProperty(display_, window, property, 0, 5, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            hints.assign(values, values + count);
        }
        XFree(data);
    }
    return hints;
}

std::vector<unsigned long> X11Probe::cardinalProperty(unsigned long window, const char* name) {
    std::vector<unsigned long> values;
    Atom property = XInternAtom(display_, name, True);
    if (property == None) return values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 1048576 items (4 MiB on the server); anything beyond is left out. A property
    // of another type yields no items, so the result is empty.
    if (XGetWindowProperty(display_, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            // Format-32 items arrive as longs; only the low 32 bits are the value.
            const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
            // On 64-bit systems an item such as 0xFF102030 can arrive sign-extended as
            // 0xFFFFFFFFFF102030; the mask brings back 0xFF102030.
            for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xFFFFFFFFul);
        }
        XFree(data);
    }
    return values;
}

void X11Probe::sendDeleteWindow(unsigned long window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void X11Probe::askManagerToClose(unsigned long window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // on the user's behalf
    // Sent to the root, where the manager listens for these masks; the window to close is named
    // only inside the event.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

unsigned long X11Probe::activeWindow() {
    Atom property = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        active = *reinterpret_cast<unsigned long*>(data);
    }
    // Data can be set even when the count or format check failed, so it is freed outside that
    // branch.
    if (data != nullptr) XFree(data);
    return active;
}

bool X11Probe::focus(unsigned long window) {
    // Drops any older error, so that the code read below can only come from the focus request.
    takeLastError();
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    return takeLastError() == 0;
}

void X11Probe::setWmState(unsigned long window, long state) {
    Atom wmState = XInternAtom(display_, "WM_STATE", False);
    // Format 32 requires an array of long here too, not of 32-bit integers. The second item is the
    // icon window, and there is none.
    long data[2] = {state, None};
    XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 2);
    XFlush(display_);
}

void X11Probe::movePointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

void X11Probe::pressButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XFlush(display_);
}

X11Probe::Capture X11Probe::capture(unsigned long window) {
    Capture capture;
    const Geometry size = geometry(window);
    // Covers a window that is gone as well; XGetImage would reject a zero size.
    if (size.width == 0 || size.height == 0) return capture;
    // Gives null when the window is not viewable or lies partly off the screen; the capture then
    // stays empty.
    XImage* image = XGetImage(display_, window, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
    if (image == nullptr) return capture;
    capture.width = size.width;
    capture.height = size.height;
    capture.pixels.resize(static_cast<std::size_t>(size.width) * size.height);
    for (unsigned y = 0; y < size.height; ++y) {
        for (unsigned x = 0; x < size.width; ++x) {
            // The mask removes the top byte, which a 32-bit deep window may use for alpha:
            // 0xFF2040A0 becomes 0x2040A0. In a window 100 wide, x 5 and y 2 land at index 205.
            capture.pixels[static_cast<std::size_t>(y) * size.width + x] =
                static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return capture;
}

unsigned long X11Probe::cover(const Geometry& rect, uint32_t colour) {
    XSetWindowAttributes attributes{};
    // Must be set before mapping, otherwise a window manager could frame, move or restack the
    // window.
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    const Window window = XCreateWindow(display_, DefaultRootWindow(display_), rect.x, rect.y, rect.width,
                                        rect.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    if (window == 0) return 0;
    XMapRaised(display_, window);
    // Once this returns the server has handled the mapping. It paints the background itself, so no
    // Expose event needs answering.
    XSync(display_, False);
    return window;
}

void X11Probe::destroyWindow(unsigned long window) {
    XUnmapWindow(display_, window);
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// The server holds the button down until this is sent, so every press needs its release.
void X11Probe::releaseButton(unsigned button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XFlush(display_);
}

void X11Probe::pressKey(const char* keysym) {
    // The name becomes a keysym, then the keycode of a physical key. Modifiers are not added: "a"
    // and "A" usually press the same key, and Shift has to be pressed separately.
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym)), True, CurrentTime);
    XFlush(display_);
}

void X11Probe::releaseKey(const char* keysym) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym)), False, CurrentTime);
    XFlush(display_);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               const std::function<void()>& pump) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (pump) pump();
        // Tested before the deadline, so a zero limit still allows one try, and a condition that
        // came true during the last sleep counts.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace testsupport
