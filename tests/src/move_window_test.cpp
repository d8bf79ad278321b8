// Dragging the borderless window: the arithmetic of each step, and real
// XTest button presses and pointer moves on the X display moving a real
// window through the director's event path, with every mouse button.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/2d/Director.h"
#include "engine/2d/Scene.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "src/MoveWindowNode.h"
#include "src/WindowDrag.h"
#include "tests/support/X11Probe.h"

using engine::ScreenPoint;
using engine::ScreenRect;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

const ScreenRect kWindow{425, 255, 425 + 1070, 255 + 569};

TEST(WindowDrag, EachStepMovesTheWindowByTheCursorsMovement) {
    WindowDrag drag;
    EXPECT_FALSE(drag.move(ScreenPoint{50, 50})) << "a move without a press does nothing";

    drag.press(ScreenPoint{600, 300}, kWindow);
    EXPECT_EQ(drag.width(), 1070);
    EXPECT_EQ(drag.height(), 569);
    EXPECT_EQ(drag.move(ScreenPoint{610, 295}), (ScreenPoint{435, 250})) << "10 right and 5 up";
    EXPECT_EQ(drag.move(ScreenPoint{612, 295}), (ScreenPoint{437, 250}));
    // Whatever the window system did with the last move (carried it out
    // late, clamped or refused it), the next step is measured from the press.
    EXPECT_EQ(drag.move(ScreenPoint{615, 295}), (ScreenPoint{440, 250}));
    EXPECT_EQ(drag.move(ScreenPoint{600, 300}), (ScreenPoint{425, 255})) << "back where it started";

    drag.release();
    EXPECT_FALSE(drag.move(ScreenPoint{700, 400}));
}

class MoveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
        director = engine::Director::instance();
        view = engine::GLViewImpl::createWindowed("Lornfell drag test", engine::Rect(0, 0, 320, 200), 1.0f,
                                                  false);
        ASSERT_NE(view, nullptr);
        director->setGLView(view);
        window = view->nativeWindow();
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(MoveWindowNode::create());
        director->startWithScene(scene);
        director->runFrame();
    }

    void TearDown() override {
        if (director == nullptr) return;
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        director->end();
        director->runFrame();
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    // Frames run while the X server delivers the input.
    void pump(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            director->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    X11Probe probe;
    engine::Director* director = nullptr;
    engine::GLViewImpl* view = nullptr;
    unsigned long window = 0;
};

TEST_F(MoveWindowTest, ADragWithAnyButtonMovesTheWindowByTheCursorsMovement) {
    for (unsigned button : {1u, 2u, 3u}) {
        const X11Probe::Geometry start = probe.geometry(window);
        const int x = start.x + 100, y = start.y + 80;
        probe.movePointer(x, y);
        pump(std::chrono::milliseconds(50));
        probe.pressButton(button);
        pump(std::chrono::milliseconds(50));
        // In steps, as a hand would; the last position is 40 right and 25 up.
        for (int step = 1; step <= 4; ++step) {
            probe.movePointer(x + 10 * step, y - 25 * step / 4);
            pump(std::chrono::milliseconds(40));
        }
        probe.releaseButton(button);
        ASSERT_TRUE(waitUntil(
            [&] {
                const X11Probe::Geometry now = probe.geometry(window);
                return now.x == start.x + 40 && now.y == start.y - 25;
            },
            std::chrono::seconds(5), [&] { director->runFrame(); }))
            << "button " << button << ": window at " << probe.geometry(window).x << ", "
            << probe.geometry(window).y << " from " << start.x << ", " << start.y;

        // Moving without a button held moves nothing.
        probe.movePointer(x + 100, y + 60);
        pump(std::chrono::milliseconds(100));
        EXPECT_EQ(probe.geometry(window).x, start.x + 40) << "button " << button;
        EXPECT_EQ(probe.geometry(window).y, start.y - 25) << "button " << button;
    }
}

}  // namespace
