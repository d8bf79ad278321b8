// The launcher's window under a real window manager (Openbox): shown at its
// size and centred; the minimise button clicked through XTest iconifies the
// window and stops the frames until the window is restored; a drag with any
// button moves the window by the cursor's movement although the manager now
// places it; closing the real launcher through the manager tells the client
// window as the close button does.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "engine/2d/Director.h"
#include "engine/2d/Scene.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "src/AppDelegate.h"
#include "tests/launcher/LauncherProcess.h"
#include "tests/support/WindowManager.h"
#include "tests/support/X11Probe.h"

// Last: Xlib's macros would otherwise clash with the names above.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
        ASSERT_TRUE(manager.running()) << manager.error();
        engine::FileUtils::instance()->setSearchPaths(
            {std::string(std::getenv("LORNFELL_BINARY_DIR")) + "/launcher/Resources/"});
        app.initContextAttributes();
        ASSERT_TRUE(app.didFinishLaunching());
        director = engine::Director::instance();
        view = dynamic_cast<engine::GLViewImpl*>(director->getGLView());
        ASSERT_NE(view, nullptr);
        window = view->nativeWindow();
        // The first frame at the window's size shows it; the manager then maps
        // it where the launcher placed it.
        ASSERT_TRUE(
            waitUntil([&] { return view->isShown() && probe.isViewable(window); }, 10s, [&] { pump(20ms); }));
    }

    void TearDown() override {
        if (director == nullptr) return;
        director->end();
        director->runFrame();
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    void pump(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            director->runFrame();
            view->pollEvents();
            std::this_thread::sleep_for(5ms);
        }
    }

    // Where a design point of the scene is on the screen.
    void screenPoint(const engine::Vec2& point, int* x, int* y) {
        const engine::Rect& viewport = view->getViewportRect();
        const X11Probe::Geometry at = probe.geometry(window);
        *x = at.x + static_cast<int>(point.x * view->getScaleX() + viewport.origin.x);
        *y = at.y + static_cast<int>(view->getFrameSize().height -
                                     (point.y * view->getScaleY() + viewport.origin.y));
    }

    X11Probe probe;
    testsupport::WindowManager manager;
    AppDelegate app;
    engine::Director* director = nullptr;
    engine::GLViewImpl* view = nullptr;
    unsigned long window = 0;
};

TEST_F(UnderAWindowManager, TheWindowIsShownAtItsSizeCentredOnTheScreen) {
    // Sized and moved while hidden, through the manager; the manager keeps
    // the place the launcher gave it.
    const X11Probe::Geometry at = probe.geometry(window);
    EXPECT_EQ(at.x, 425);
    EXPECT_EQ(at.y, 255);
    EXPECT_EQ(at.width, 1070u);
    EXPECT_EQ(at.height, 569u);
}

TEST_F(UnderAWindowManager, TheMinimiseButtonIconifiesTheWindowAndStopsTheFramesUntilItIsRestored) {
    engine::ui::Button* minimise = nullptr;
    for (engine::Node* child : director->getRunningScene()->getChildren()) {
        if ((minimise = dynamic_cast<engine::ui::Button*>(child)) != nullptr) break;
    }
    ASSERT_NE(minimise, nullptr);
    int x = 0, y = 0;
    screenPoint(minimise->getPosition(), &x, &y);
    probe.movePointer(x, y);
    pump(100ms);
    probe.pressButton(1);
    pump(100ms);
    probe.releaseButton(1);
    ASSERT_TRUE(waitUntil([&] { return glfwGetWindowAttrib(view->getWindow(), GLFW_ICONIFIED) == GLFW_TRUE; },
                          5s, [&] { pump(20ms); }));
    EXPECT_TRUE(director->isInvalid());
    const unsigned frames = director->getTotalFrames();
    pump(300ms);
    EXPECT_EQ(director->getTotalFrames(), frames) << "no frame while minimised";

    glfwRestoreWindow(view->getWindow());
    ASSERT_TRUE(waitUntil([&] { return !director->isInvalid(); }, 5s, [&] { pump(20ms); }));
    pump(200ms);
    EXPECT_GT(director->getTotalFrames(), frames) << "frames resume once restored";
}

TEST_F(UnderAWindowManager, ADragWithAnyButtonMovesTheWindowByTheCursorsMovement) {
    for (unsigned button : {3u, 1u, 2u}) {
        const X11Probe::Geometry start = probe.geometry(window);
        const int x = start.x + 300, y = start.y + 200;
        probe.movePointer(x, y);
        pump(100ms);
        probe.pressButton(button);
        pump(100ms);
        for (int step = 1; step <= 5; ++step) {
            probe.movePointer(x - 12 * step, y + 7 * step);
            pump(60ms);
        }
        probe.releaseButton(button);
        ASSERT_TRUE(waitUntil(
            [&] {
                const X11Probe::Geometry now = probe.geometry(window);
                return now.x == start.x - 60 && now.y == start.y + 35;
            },
            5s, [&] { pump(20ms); }))
            << "button " << button << ": window at " << probe.geometry(window).x << ", "
            << probe.geometry(window).y << " from " << start.x << ", " << start.y;
        pump(100ms);
    }
}

TEST(UnderAWindowManagerTheLauncher, ClosedThroughTheManagerTellsTheClientWindowAsTheCloseButtonDoes) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    Display* client = XOpenDisplay(nullptr);
    ASSERT_NE(client, nullptr);
    const Window clientWindow = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
    const Atom copyData = XInternAtom(client, "_LORNFELL_COPYDATA", False);
    XSync(client, False);

    struct Way {
        const char* name;
        std::function<void(unsigned long)> close;
    };
    const Way ways[] = {
        {"the manager's close request", [&](unsigned long window) { probe.askManagerToClose(window); }},
        {"Alt+F4",
         [&](unsigned long window) {
             probe.focus(window);
             probe.pressKey("Alt_L");
             probe.pressKey("F4");
             probe.releaseKey("F4");
             probe.releaseKey("Alt_L");
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        launchertest::InstallFolder install;
        testsupport::TempDir state("lornfell-state");
        // No package host: the launcher shows the failure and waits.
        launchertest::LauncherProcess launcher(
            install, {"--winid=" + std::to_string(clientWindow)},
            {{"LORNFELL_PACKAGE_HOST", ""}, {"XDG_STATE_HOME", state.path().string()}});
        unsigned long window = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = probe.findWindowByName("Lornfell", launcher.pid());
                return window != 0 && probe.isViewable(window) &&
                       launcher.output().find("安装失败:1") != std::string::npos;
            },
            20s))
            << launcher.output();
        // Twice, as an impatient user does: the client hears of it once.
        way.close(window);
        way.close(window);
        ASSERT_EQ(launcher.wait(20s), 0) << launcher.output();
        EXPECT_NE(
            launcher.output().find("[HelloWorld::on_sure_to_exit_game hwnd=" + std::to_string(clientWindow)),
            std::string::npos)
            << launcher.output();
        XEvent event;
        ASSERT_TRUE(waitUntil(
            [&] { return XCheckTypedWindowEvent(client, clientWindow, ClientMessage, &event) == True; }, 5s));
        EXPECT_EQ(event.xclient.message_type, copyData);
        EXPECT_EQ(static_cast<unsigned long>(event.xclient.data.l[0]), window)
            << "sent by the launcher's window";
        EXPECT_EQ(event.xclient.data.l[1], 1);
        EXPECT_EQ(event.xclient.data.l[2], 528);
        // The launcher has exited: whatever it sent is on the display by now.
        XSync(client, False);
        EXPECT_FALSE(XCheckTypedWindowEvent(client, clientWindow, ClientMessage, &event))
            << "one notification";
    }
    XDestroyWindow(client, clientWindow);
    XCloseDisplay(client);
}

}  // namespace
