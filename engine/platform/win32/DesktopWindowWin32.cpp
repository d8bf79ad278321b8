// Win32: the GLFW window's own HWND, placed and moved with the user32 calls.
// The desktop a window is centred on is the primary screen with the shell's
// task bar taken off (only when the task bar spans a whole side; see
// subtractRect); without a task bar window (another shell, or none) it is the
// work area, which leaves out whatever application bars there are.
#include "engine/platform/DesktopWindow.h"

#include <windows.h>
// After windows.h: these need its types. dwmapi.h only for the blur record;
// the function itself is looked up at run time.
#include <dwmapi.h>
#include <shellapi.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "engine/base/Log.h"

namespace engine {

namespace {

HWND handleOf(GLFWwindow* window) {
    return window != nullptr ? glfwGetWin32Window(window) : nullptr;
}

ScreenRect fromRect(const RECT& rect) {
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

// The blur-behind entry point, looked up at run time: a system without the
// desktop compositor has no dwmapi.dll, and the launcher must start there.
using BlurBehindFunction = HRESULT(WINAPI*)(HWND, const DWM_BLURBEHIND*);

BlurBehindFunction blurBehindFunction() {
    static const BlurBehindFunction function = [] {
        HMODULE module = LoadLibraryW(L"dwmapi.dll");
        if (module == nullptr) return BlurBehindFunction(nullptr);
        return reinterpret_cast<BlurBehindFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "DwmEnableBlurBehindWindow")));
    }();
    return function;
}

}  // namespace

DesktopArea primaryDesktopArea() {
    DesktopArea area;
    RECT screen{};
    if (!GetWindowRect(GetDesktopWindow(), &screen)) return area;
    HWND taskBarWindow = FindWindowW(L"Shell_TrayWnd", nullptr);
    APPBARDATA taskBar{};
    taskBar.cbSize = sizeof taskBar;
    taskBar.hWnd = taskBarWindow;
    if (taskBarWindow != nullptr && SHAppBarMessage(ABM_GETTASKBARPOS, &taskBar) != 0) {
        area.desktop = fromRect(screen);
        area.taskBar = fromRect(taskBar.rc);
        return area;
    }
    RECT workArea{};
    area.desktop =
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) ? fromRect(workArea) : fromRect(screen);
    return area;
}

NativeWindowHandle nativeWindowHandle(GLFWwindow* window) {
    return reinterpret_cast<NativeWindowHandle>(handleOf(window));
}

ScreenRect windowScreenRect(GLFWwindow* window) {
    RECT rect{};
    HWND handle = handleOf(window);
    if (handle == nullptr || !GetWindowRect(handle, &rect)) return ScreenRect{};
    return fromRect(rect);
}

void moveWindow(GLFWwindow* window, int x, int y) {
    HWND handle = handleOf(window);
    if (handle == nullptr) return;
    // Position only: size, stacking and activation stay as they are, and
    // the content is drawn anew by the next frame rather than copied.
    if (!SetWindowPos(handle, nullptr, x, y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOCOPYBITS | SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        log("moveWindow: the window cannot be moved to (%d, %d) (error %lu)", x, y, GetLastError());
    }
}

ScreenPoint cursorScreenPosition(GLFWwindow*) {
    POINT point{};
    if (!GetCursorPos(&point)) {
        // The secure desktop (a lock screen, an elevation prompt) has the
        // cursor: no position to follow.
        log("cursorScreenPosition: the cursor position cannot be read (error %lu)", GetLastError());
        return ScreenPoint{};
    }
    return ScreenPoint{point.x, point.y};
}

void captureMouse(GLFWwindow* window) {
    HWND handle = handleOf(window);
    if (handle != nullptr) SetCapture(handle);
}

void releaseMouse() {
    ReleaseCapture();
}

void minimiseWindow(GLFWwindow* window) {
    HWND handle = handleOf(window);
    if (handle != nullptr) ShowWindow(handle, SW_MINIMIZE);
}

bool bringWindowForward(NativeWindowHandle window, std::string* error) {
    HWND handle = reinterpret_cast<HWND>(window);
    if (handle == nullptr) {
        *error = "no window";
        return false;
    }
    if (!IsWindow(handle)) {
        *error = "window " + std::to_string(window) + " does not exist";
        return false;
    }
    if (IsIconic(handle)) {
        ShowWindow(handle, SW_RESTORE);
    } else if (!IsWindowVisible(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    // A program started by the user may hand the foreground on; when the
    // system refuses anyway it flashes the window's task bar button instead,
    // which is as far forward as it lets any program bring a window.
    if (!SetForegroundWindow(handle)) log("bringWindowForward: the system keeps the focus where it is");
    return true;
}

void enableBlurBehind(GLFWwindow* window) {
    HWND handle = handleOf(window);
    if (handle == nullptr) return;
    BlurBehindFunction enable = blurBehindFunction();
    if (enable == nullptr) {
        log("enableBlurBehind: not available on this system");
        return;
    }
    RECT rect{};
    if (!GetWindowRect(handle, &rect)) return;
    // The blur region lies below the client area, so nothing is blurred:
    // what the call gives is a window composed with its alpha channel, its
    // transparent pixels showing the desktop.
    HRGN region = CreateRectRgn(rect.left, rect.bottom, rect.right, rect.bottom - rect.top);
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = region;
    blur.fTransitionOnMaximized = FALSE;
    const HRESULT result = enable(handle, &blur);
    // The compositor keeps its own copy of the region.
    if (region != nullptr) DeleteObject(region);
    if (FAILED(result)) {
        log("enableBlurBehind: the compositor refused it (0x%08lx)", static_cast<unsigned long>(result));
    }
}

}  // namespace engine
