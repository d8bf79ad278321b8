// The desktop window's calls on real GLFW windows: where the window goes,
// what the system shows for it (icon, backdrop, read back as pixels), the
// mouse, minimising and bringing it back.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h: it needs its types.
#include <shellapi.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <functional>
#include <vector>

#include "engine/platform/DesktopWindow.h"
#include "engine/platform/WindowBackdrop.h"
#include "engine/platform/WindowIcon.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Four bytes a pixel in the order red, green, blue, alpha, with alpha always 255: a 16 by 16
// picture is 1024 bytes. Callers pass data() on as a bare pointer, so the vector has to stay alive
// while the picture is in use.
std::vector<uint8_t> solidPicture(int width, int height, COLORREF colour) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), {GetRValue(colour), GetGValue(colour), GetBValue(colour), 255});
    }
    return rgba;
}

// Each channel may differ by up to 2, so 253 passes for 255 and 252 does not. A failed GetPixel
// returns CLR_INVALID, whose three channels read as 255, so it matches none of the test colours.
bool sameColour(COLORREF a, COLORREF b) {
    auto close = [](int x, int y) { return x - y <= 2 && y - x <= 2; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
           close(GetBValue(a), GetBValue(b));
}

// Handles the window system's messages until the condition holds; false
// when it still does not after a limit far beyond any normal delay.
bool pumpUntil(const std::function<bool()>& condition) {
    // With nothing arriving, 1000 rounds of 10 ms come to about 10 seconds; messages cut a wait
    // short, so a busy queue makes the limit shorter.
    for (int round = 0; round < 1000; ++round) {
        glfwPollEvents();
        if (condition()) return true;
        // With no handles to wait for, this sleeps until a new message arrives or 10 ms pass, so
        // the loop neither spins nor lags behind the window.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // The last round ends with a wait, so the condition gets one more look after it.
    return condition();
}

// Reads from the device context of the whole screen, not the window's own, so the result is what
// is displayed at that point, whichever window it belongs to. Coordinates are screen coordinates.
COLORREF screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

// The icon as the system draws it at the given size.
COLORREF iconCentre(HICON icon, int side) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    // A negative height makes the rows run from the top down.
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, bitmap);
    // Draws image and mask together, stretched to side by side pixels, so an icon of another size
    // can be sampled at its centre too.
    DrawIconEx(context, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
    const COLORREF pixel = GetPixel(context, side / 2, side / 2);
    // A bitmap still selected into a device context cannot be deleted, so the previous one goes
    // back first.
    SelectObject(context, previous);
    DeleteDC(context);
    DeleteObject(bitmap);
    return pixel;
}

// GLFW is started once for the suite, while each test gets a new window. Tests act through window_
// and check through handle_, the same window as Win32 knows it, so the results do not rest on
// GLFW's own view.
class DesktopWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(glfwInit(), GLFW_TRUE); }
    static void TearDownTestSuite() { glfwTerminate(); }

    void SetUp() override {
        // As the engine makes its windows: borderless, hidden until drawn.
        glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window_ = glfwCreateWindow(kWidth, kHeight, "desktop window test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        handle_ = glfwGetWin32Window(window_);
    }
    void TearDown() override {
        // A test that destroys the window itself must set window_ to null, or it would be
        // destroyed a second time here.
        if (window_ != nullptr) glfwDestroyWindow(window_);
    }

    static constexpr int kWidth = 240;
    static constexpr int kHeight = 130;
    GLFWwindow* window_ = nullptr;
    HWND handle_ = nullptr;
};

TEST_F(DesktopWindowTest, CentringPutsTheWindowInTheMiddleOfTheDesktopLessTheTaskBar) {
    // The expected area straight from the system: the screen, less the task
    // bar as SubtractRect takes it off (Wine's is one pixel along the bottom).
    RECT desktop{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    APPBARDATA taskBar{};
    taskBar.cbSize = sizeof taskBar;
    taskBar.hWnd = FindWindowW(L"Shell_TrayWnd", nullptr);
    RECT work = desktop;
    if (taskBar.hWnd != nullptr && SHAppBarMessage(ABM_GETTASKBARPOS, &taskBar) != 0) {
        // SubtractRect only cuts when the bar spans the full width or height of the desktop. A
        // desktop of 1920 by 1080 with a bar from 1040 down leaves 1920 by 1040.
        SubtractRect(&work, &desktop, &taskBar.rc);
    } else {
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    }
    const engine::DesktopArea area = engine::primaryDesktopArea();
    const engine::ScreenPoint position =
        engine::centredWindowPosition(area.desktop, area.taskBar, engine::windowScreenRect(window_));

    engine::moveWindow(window_, position.x, position.y);

    RECT placed{};
    ASSERT_TRUE(GetWindowRect(handle_, &placed));
    // In a work area of 1920 by 1040 at the origin, the 240 by 130 window belongs at (1920 - 240)
    // / 2 = 840 and (1040 - 130) / 2 = 455.
    EXPECT_EQ(placed.left, work.left + (work.right - work.left - kWidth) / 2);
    EXPECT_EQ(placed.top, work.top + (work.bottom - work.top - kHeight) / 2);
    EXPECT_EQ(placed.right - placed.left, kWidth) << "moving keeps the size";
    const engine::ScreenRect reported = engine::windowScreenRect(window_);
    EXPECT_EQ(reported, (engine::ScreenRect{placed.left, placed.top, placed.right, placed.bottom}));
}

TEST_F(DesktopWindowTest, TheIconsAreMadeFromTheNearestPicturesAndCanBeTakenBack) {
    // The expected colours hold only for these system sizes: red is the exact match for 32 and
    // blue for 16.
    ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
    ASSERT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    const std::vector<uint8_t> red = solidPicture(32, 32, kRed);
    const std::vector<uint8_t> blue = solidPicture(16, 16, kBlue);
    const std::vector<uint8_t> green = solidPicture(64, 64, kGreen);
    // The pictures are listed out of size order with an unwanted 64 among them, so picking by
    // position would show the wrong colour.
    ASSERT_TRUE(engine::setWindowIcon(window_,
                                      {{16, 16, blue.data()}, {64, 64, green.data()}, {32, 32, red.data()}}));

    const auto big = reinterpret_cast<HICON>(SendMessageW(handle_, WM_GETICON, ICON_BIG, 0));
    const auto smallIcon = reinterpret_cast<HICON>(SendMessageW(handle_, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(smallIcon, nullptr);
    EXPECT_TRUE(sameColour(iconCentre(big, 32), kRed)) << std::hex << iconCentre(big, 32);
    EXPECT_TRUE(sameColour(iconCentre(smallIcon, 16), kBlue)) << std::hex << iconCentre(smallIcon, 16);

    // A second icon replaces the first; no pictures: the default again.
    ASSERT_TRUE(engine::setWindowIcon(window_, {{64, 64, green.data()}}));
    const auto replaced = reinterpret_cast<HICON>(SendMessageW(handle_, WM_GETICON, ICON_BIG, 0));
    ASSERT_NE(replaced, nullptr);
    // Only a 64 by 64 picture was given, so green here shows that a larger one serves for the 32
    // pixel icon.
    EXPECT_TRUE(sameColour(iconCentre(replaced, 32), kGreen));
    EXPECT_FALSE(engine::setWindowIcon(window_, {{0, 0, nullptr}})) << "no usable picture";
    // An empty list is a valid request and succeeds, unlike the list above whose only picture has
    // no size.
    ASSERT_TRUE(engine::setWindowIcon(window_, {}));
    EXPECT_EQ(SendMessageW(handle_, WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(DesktopWindowTest, TheBackdropIsWhatTheWindowShowsWhenItAppearsUntilCleared) {
    // Noted before any backdrop is set, to compare with after clearing.
    const LONG_PTR procedure = GetWindowLongPtrW(handle_, GWLP_WNDPROC);
    const engine::ScreenRect rect = engine::windowScreenRect(window_);
    // A 2 by 2 picture holds 16 bytes, where 240 by 130 needs 124800.
    ASSERT_FALSE(engine::setWindowBackdrop(window_, solidPicture(2, 2, kGreen), kWidth, kHeight))
        << "the picture must be the window's size";
    ASSERT_TRUE(engine::setWindowBackdrop(window_, solidPicture(kWidth, kHeight, kGreen), kWidth, kHeight));

    glfwShowWindow(window_);
    const int x = rect.left + kWidth / 2, y = rect.top + kHeight / 2;
    // Showing and painting take a while to reach the screen, so the pixel is polled while messages
    // are handled.
    EXPECT_TRUE(pumpUntil([&] { return sameColour(screenPixel(x, y), kGreen); }))
        << "the screen shows " << std::hex << screenPixel(x, y);

    engine::clearWindowBackdrop(window_);
    EXPECT_EQ(GetWindowLongPtrW(handle_, GWLP_WNDPROC), procedure) << "the window's own procedure is back";

    // A window destroyed with its backdrop still set takes it along.
    ASSERT_TRUE(engine::setWindowBackdrop(window_, solidPicture(kWidth, kHeight, kRed), kWidth, kHeight));
    glfwDestroyWindow(window_);
    window_ = nullptr;
}

TEST_F(DesktopWindowTest, TheCursorIsReadOnTheScreenAndTheMouseCapturedForADrag) {
    ASSERT_TRUE(SetCursorPos(123, 45));
    EXPECT_EQ(engine::cursorScreenPosition(window_), (engine::ScreenPoint{123, 45}));

    engine::captureMouse(window_);
    // GetCapture reports only captures by windows of the calling thread, which holds here because
    // the fixture created the window on this thread.
    EXPECT_EQ(GetCapture(), handle_);
    engine::releaseMouse();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DesktopWindowTest, AMinimisedWindowIsBroughtBackAndAMissingOneIsReported) {
    glfwShowWindow(window_);
    engine::minimiseWindow(window_);
    // Minimising may finish only after messages are handled, and bringing the window back proves
    // nothing unless it was really iconic first.
    ASSERT_TRUE(pumpUntil([&] { return IsIconic(handle_) != 0; }));

    std::string error;
    ASSERT_TRUE(engine::bringWindowForward(engine::nativeWindowHandle(window_), &error)) << error;
    EXPECT_TRUE(pumpUntil([&] { return !IsIconic(handle_) && IsWindowVisible(handle_); }));

    EXPECT_FALSE(engine::bringWindowForward(0, &error));
    // The handle is taken while the window exists, since window_ may not be passed to GLFW once
    // destroyed; the number that is left then names no window.
    const engine::NativeWindowHandle gone = engine::nativeWindowHandle(window_);
    glfwDestroyWindow(window_);
    window_ = nullptr;
    EXPECT_FALSE(engine::bringWindowForward(gone, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

}  // namespace
