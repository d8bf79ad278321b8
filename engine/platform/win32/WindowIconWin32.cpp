// Win32: the pictures become icons (CreateIconIndirect) handed to the window
// with WM_SETICON, the large one (task switcher, task bar) and the small one
// (task bar with small buttons, the window's menu) each made from the
// picture nearest to the size the system draws it at. The window does not
// own what it is sent: the icons made here are kept as window properties
// and destroyed when replaced; the last ones live as long as the process.
#include <windows.h>

#include <cstdlib>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "engine/base/Log.h"
#include "engine/platform/WindowIcon.h"

namespace engine {

namespace {

constexpr const wchar_t* kBigProperty = L"LornfellIconBig";
constexpr const wchar_t* kSmallProperty = L"LornfellIconSmall";

bool usable(const IconPicture& picture) {
    return picture.width > 0 && picture.height > 0 && picture.rgba != nullptr;
}

// The usable picture whose area is nearest to a square of the given side.
const IconPicture* nearest(const std::vector<IconPicture>& pictures, int side) {
    const IconPicture* best = nullptr;
    long long bestDistance = 0;
    for (const IconPicture& picture : pictures) {
        if (!usable(picture)) continue;
        const long long distance = std::llabs(static_cast<long long>(picture.width) * picture.height -
                                              static_cast<long long>(side) * side);
        if (best == nullptr || distance < bestDistance) {
            best = &picture;
            bestDistance = distance;
        }
    }
    return best;
}

// An icon of the picture's own size with its alpha channel; the mask, which
// only icons without alpha use, is empty.
HICON makeIcon(const IconPicture& picture) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = picture.width;
    header.bV5Height = -picture.height;  // top row first
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(bits);
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* in = picture.rgba + i * 4;
        out[i * 4 + 0] = in[2];
        out[i * 4 + 1] = in[1];
        out[i * 4 + 2] = in[0];
        out[i * 4 + 3] = in[3];
    }
    GdiFlush();
    // Monochrome rows are padded to 16 bits.
    const std::size_t maskRow = (static_cast<std::size_t>(picture.width) + 15) / 16 * 2;
    std::vector<uint8_t> maskBits(maskRow * static_cast<std::size_t>(picture.height), 0);
    HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data());
    HICON icon = nullptr;
    if (mask != nullptr) {
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmMask = mask;
        info.hbmColor = colour;
        icon = CreateIconIndirect(&info);
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

// Hands the window a new icon of one kind and destroys the one made here
// before, which the window no longer shows.
void replaceIcon(HWND window, WPARAM kind, const wchar_t* property, HICON icon) {
    SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
    HICON previous = static_cast<HICON>(GetPropW(window, property));
    if (icon != nullptr) {
        SetPropW(window, property, icon);
    } else {
        RemovePropW(window, property);
    }
    if (previous != nullptr && previous != icon) DestroyIcon(previous);
}

}  // namespace

bool setWindowIcon(GLFWwindow* window, const std::vector<IconPicture>& pictures) {
    HWND handle = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (handle == nullptr) return false;
    if (pictures.empty()) {
        // Back to the icon of the window's class.
        replaceIcon(handle, ICON_BIG, kBigProperty, nullptr);
        replaceIcon(handle, ICON_SMALL, kSmallProperty, nullptr);
        return true;
    }
    const IconPicture* bigPicture = nearest(pictures, GetSystemMetrics(SM_CXICON));
    const IconPicture* smallPicture = nearest(pictures, GetSystemMetrics(SM_CXSMICON));
    if (bigPicture == nullptr || smallPicture == nullptr) return false;
    HICON bigIcon = makeIcon(*bigPicture);
    HICON smallIcon = smallPicture == bigPicture ? nullptr : makeIcon(*smallPicture);
    if (bigIcon == nullptr || (smallPicture != bigPicture && smallIcon == nullptr)) {
        log("setWindowIcon: a %dx%d picture cannot be made into an icon (error %lu)", bigPicture->width,
            bigPicture->height, GetLastError());
        if (bigIcon != nullptr) DestroyIcon(bigIcon);
        if (smallIcon != nullptr) DestroyIcon(smallIcon);
        return false;
    }
    replaceIcon(handle, ICON_BIG, kBigProperty, bigIcon);
    // One picture for both: the system draws the small icon from the large.
    replaceIcon(handle, ICON_SMALL, kSmallProperty, smallIcon);
    return true;
}

bool setWindowIconFromProgram(GLFWwindow* window, int resource) {
    HWND handle = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (handle == nullptr) return false;
    // A shared icon of the program's own module: the system owns it, so it
    // is never destroyed here.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource));
    if (icon == nullptr) return false;
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    return true;
}

}  // namespace engine
