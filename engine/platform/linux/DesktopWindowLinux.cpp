// Linux (X11 through GLFW). The work area GLFW reports already leaves out
// docks and panels (_NET_WORKAREA of the window manager), so no separate task
// bar is reported. Blur-behind has no X11 counterpart and is not available.
#include "engine/platform/DesktopWindow.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's native-access function for X11. Declared here rather than through
// glfw3native.h, which would also pull in the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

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

void minimiseWindow(GLFWwindow* window) {
    glfwIconifyWindow(window);
}

void enableBlurBehind(GLFWwindow*) {
    log("enableBlurBehind: not available on X11");
}

}  // namespace engine
