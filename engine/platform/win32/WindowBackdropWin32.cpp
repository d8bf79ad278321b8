// Win32: the window's procedure is wrapped while a backdrop is set, and the
// wrapper paints the picture whenever the system asks the window to paint
// (showing it, uncovering it) until the next frame replaces it. The picture
// goes to the screen from a 32-bit bitmap with its alpha kept, so that a
// window composed with its alpha channel (blur-behind) shows it as drawn.
#include <windows.h>

#include <new>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "engine/base/Log.h"
#include "engine/platform/WindowBackdrop.h"

namespace engine {

namespace {

constexpr const wchar_t* kProperty = L"LornfellWindowBackdrop";

// What the wrapper needs, owned through the window property: the procedure
// it wraps and the picture (null once cleared while another wrapper sits on
// top of this one and the procedure cannot be given back).
struct Backdrop {
    WNDPROC wrapped = nullptr;
    HBITMAP picture = nullptr;
    int width = 0;
    int height = 0;
};

Backdrop* backdropOf(HWND window) {
    return static_cast<Backdrop*>(GetPropW(window, kProperty));
}

void dropPicture(Backdrop* backdrop) {
    if (backdrop->picture != nullptr) DeleteObject(backdrop->picture);
    backdrop->picture = nullptr;
}

void drawPicture(HDC target, const Backdrop& backdrop) {
    HDC source = CreateCompatibleDC(target);
    if (source == nullptr) return;
    HGDIOBJ previous = SelectObject(source, backdrop.picture);
    BitBlt(target, 0, 0, backdrop.width, backdrop.height, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
}

// Runs inside the system's message dispatch: nothing here may throw.
LRESULT CALLBACK backdropProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Backdrop* backdrop = backdropOf(window);
    if (backdrop == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC wrapped = backdrop->wrapped;
    switch (message) {
        // Showing the window erases it at once, before any WM_PAINT: the
        // picture is there from the first moment the window is.
        case WM_ERASEBKGND:
            if (backdrop->picture != nullptr) {
                drawPicture(reinterpret_cast<HDC>(wParam), *backdrop);
                return 1;
            }
            break;
        case WM_PAINT:
            if (backdrop->picture != nullptr) {
                PAINTSTRUCT paint{};
                if (HDC target = BeginPaint(window, &paint)) {
                    drawPicture(target, *backdrop);
                    EndPaint(window, &paint);
                }
                return 0;
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wrapped));
            RemovePropW(window, kProperty);
            dropPicture(backdrop);
            delete backdrop;
            break;
        default:
            break;
    }
    return CallWindowProcW(wrapped, window, message, wParam, lParam);
}

// The picture as a top-down 32-bit bitmap, blue-green-red-alpha with the
// colours multiplied by alpha, as the compositor reads a window's pixels.
HBITMAP makePicture(const std::vector<uint8_t>& rgba, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* in = &rgba[i * 4];
        const unsigned alpha = in[3];
        out[i * 4 + 0] = static_cast<uint8_t>((in[2] * alpha + 127) / 255);
        out[i * 4 + 1] = static_cast<uint8_t>((in[1] * alpha + 127) / 255);
        out[i * 4 + 2] = static_cast<uint8_t>((in[0] * alpha + 127) / 255);
        out[i * 4 + 3] = static_cast<uint8_t>(alpha);
    }
    GdiFlush();
    return bitmap;
}

}  // namespace

bool setWindowBackdrop(GLFWwindow* window, const std::vector<uint8_t>& rgba, int width, int height) {
    HWND handle = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (handle == nullptr || width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    HBITMAP picture = makePicture(rgba, width, height);
    if (picture == nullptr) {
        log("setWindowBackdrop: no memory for a %dx%d picture", width, height);
        return false;
    }
    Backdrop* backdrop = backdropOf(handle);
    if (backdrop == nullptr) {
        backdrop = new (std::nothrow) Backdrop;
        if (backdrop == nullptr || !SetPropW(handle, kProperty, backdrop)) {
            delete backdrop;
            DeleteObject(picture);
            log("setWindowBackdrop: the window takes no backdrop");
            return false;
        }
        backdrop->wrapped = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&backdropProcedure)));
        if (backdrop->wrapped == nullptr) {
            RemovePropW(handle, kProperty);
            delete backdrop;
            DeleteObject(picture);
            log("setWindowBackdrop: the window's procedure cannot be wrapped (error %lu)", GetLastError());
            return false;
        }
    }
    dropPicture(backdrop);
    backdrop->picture = picture;
    backdrop->width = width;
    backdrop->height = height;
    // Shown already: the picture goes up now, not at the next exposure.
    InvalidateRect(handle, nullptr, FALSE);
    return true;
}

void clearWindowBackdrop(GLFWwindow* window) {
    HWND handle = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (handle == nullptr) return;
    Backdrop* backdrop = backdropOf(handle);
    if (backdrop == nullptr) return;
    dropPicture(backdrop);
    // Another wrapper put on after ours would be cut off: then ours stays,
    // passing everything on, until the window is destroyed.
    if (GetWindowLongPtrW(handle, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&backdropProcedure)) return;
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(backdrop->wrapped));
    RemovePropW(handle, kProperty);
    delete backdrop;
}

}  // namespace engine
