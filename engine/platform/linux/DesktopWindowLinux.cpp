// Linux (X11 through GLFW). The work area GLFW reports already leaves out
// docks and panels (_NET_WORKAREA of the window manager), so no separate task
// bar is reported. Blur-behind has no X11 counterpart and is not available.
#include "engine/platform/DesktopWindow.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's native-access function for X11. Declared here rather than through
// glfw3native.h, which would also pull in the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" Display* glfwGetX11Display(void);

#include "engine/base/Log.h"

namespace engine {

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
    if (!XQueryPointer(display, glfwGetX11Window(window), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
        log("cursorScreenPosition: the pointer is on another screen");
    }
    return ScreenPoint{rootX, rootY};
}

void captureMouse(GLFWwindow*) {}

void releaseMouse() {}

void minimiseWindow(GLFWwindow* window) {
    glfwIconifyWindow(window);
}

void enableBlurBehind(GLFWwindow*) {
    log("enableBlurBehind: not available on X11");
}

}  // namespace engine
