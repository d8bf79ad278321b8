#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/platform/ScreenGeometry.h"

struct GLFWwindow;

namespace engine {

// The operating system's handle of a window (an X11 window id on Linux, an
// HWND on Windows); 0 when there is none.
using NativeWindowHandle = std::uintptr_t;

// The area windows are centred on: the desktop and, where the system reports
// it separately, the task bar to leave out.
struct DesktopArea {
    ScreenRect desktop;
    std::optional<ScreenRect> taskBar;
};

// Of the primary monitor. Needs an initialised GLFW.
DesktopArea primaryDesktopArea();

NativeWindowHandle nativeWindowHandle(GLFWwindow* window);

// The window's client rectangle on screen (the whole window: every window of
// this engine is borderless).
ScreenRect windowScreenRect(GLFWwindow* window);
void moveWindow(GLFWwindow* window, int x, int y);
// The mouse cursor's position on the screen, in screen pixels.
ScreenPoint cursorScreenPosition(GLFWwindow* window);
// Keeps mouse input going to the window while the cursor is outside it, for
// a drag. On X11 a pressed button already grabs the pointer for the window
// until it is released, so these only record the request; Windows captures
// the mouse for the window until the release.
void captureMouse(GLFWwindow* window);
void releaseMouse();
void minimiseWindow(GLFWwindow* window);

// Brings a top-level window, typically another process's, forward for the
// user: restored when minimised, raised and given the focus. The window
// manager is asked to do it on the user's behalf where one runs (on X11
// _NET_ACTIVE_WINDOW); without one the window is mapped, raised and focused
// directly. Needs no GLFW. False with *error set when the window does not
// exist or the display cannot be reached.
bool bringWindowForward(NativeWindowHandle window, std::string* error);

// Blurs what lies behind the window where the compositor offers it.
void enableBlurBehind(GLFWwindow* window);

}  // namespace engine
