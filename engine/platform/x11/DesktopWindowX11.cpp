// X11 through GLFW. The work area GLFW reports already leaves out
// docks and panels (_NET_WORKAREA of the window manager), so no separate task
// bar is reported. Blur-behind has no X11 counterpart and is not available.
#include "engine/platform/DesktopWindow.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// GLFW's native-access function for X11. Declared here rather than through
// glfw3native.h, which would also pull in the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" Display* glfwGetX11Display(void);

#include "engine/base/Log.h"
#include "engine/platform/x11/X11ErrorTrap.h"

namespace engine {

namespace {

// Source indication of an activation request made for the user (as a pager
// does): the manager does not weigh it against focus-stealing rules meant
// for programs that grab the focus on their own.
constexpr long kSourceUser = 2;

// The window a property of type WINDOW names, 0 when none.
Window windowProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        named = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) XFree(data);
    return named;
}

// Whether a window manager runs that handles _NET_ACTIVE_WINDOW. The root
// keeps naming a manager's check window after the manager is gone, so the
// check window must still name itself. Call inside an X11ErrorTrap.
bool managerActivatesWindows(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window manager = windowProperty(display, root, check);
    if (manager == 0 || windowProperty(display, manager, check) != manager) return false;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == active;
    }
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace

DesktopArea primaryDesktopArea() {
    DesktopArea area;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return area;
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
    area.desktop = ScreenRect{x, y, x + width, y + height};
    return area;
}

NativeWindowHandle nativeWindowHandle(GLFWwindow* window) {
    if (window == nullptr) return 0;
    return static_cast<NativeWindowHandle>(glfwGetX11Window(window));
}

ScreenRect windowScreenRect(GLFWwindow* window) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    return ScreenRect{x, y, x + width, y + height};
}

void moveWindow(GLFWwindow* window, int x, int y) {
    glfwSetWindowPos(window, x, y);
}

ScreenPoint cursorScreenPosition(GLFWwindow* window) {
    // The pointer's position on the root window: the screen position itself,
    // independent of where the window is at this moment.
    Display* display = glfwGetX11Display();
    if (display == nullptr || window == nullptr) return ScreenPoint{};
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, glfwGetX11Window(window), &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask)) {
        log("cursorScreenPosition: the pointer is on another screen");
    }
    return ScreenPoint{rootX, rootY};
}

void captureMouse(GLFWwindow*) {}

void releaseMouse() {}

void minimiseWindow(GLFWwindow* window) {
    glfwIconifyWindow(window);
}

bool bringWindowForward(NativeWindowHandle handle, std::string* error) {
    if (handle == 0) {
        *error = "no window";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *error = "no X display";
        return false;
    }
    const Window window = static_cast<Window>(handle);
    const Window root = DefaultRootWindow(display);
    bool done = false;
    {
        X11ErrorTrap trap(display);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.failed()) {
            *error = "window " + std::to_string(handle) + " does not exist";
        } else if (managerActivatesWindows(display, root)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = kSourceUser;
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            done = !trap.failed();
            if (!done) *error = "the window manager refused the request";
        } else {
            XMapRaised(display, window);
            // Focus only goes to a viewable window: the map has to be done.
            XSync(display, False);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            done = !trap.failed();
            if (!done) *error = "window " + std::to_string(handle) + " cannot be mapped and focused";
        }
    }
    XCloseDisplay(display);
    return done;
}

void enableBlurBehind(GLFWwindow*) {
    log("enableBlurBehind: not available on X11");
}

}  // namespace engine
