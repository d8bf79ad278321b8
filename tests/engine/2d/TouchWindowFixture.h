#pragma once

// The sprite window fixture plus a finger: touches fed to the real window's
// view at window coordinates (y down), the same path the window's mouse
// callbacks take, and a listener under everything else to see which touches
// were left unclaimed. Positions given to the helpers are scene points (y
// up); the window is as large as the design size, so one maps 1:1 to the
// other.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/Node.h"
#include "tests/engine/2d/SceneTestHelpers.h"
#include "tests/engine/2d/SpriteWindowFixture.h"

namespace touchtest {

using Log = std::vector<std::string>;

class TouchWindowTest : public spritetest::SpriteWindowTest {
protected:
    void press(float x, float y) { feed(&engine::GLView::feedTouchBegin, x, y); }
    void move(float x, float y) {
        const intptr_t ids[] = {kTouchId};
        const float wx = x;
        const float wy = spritetest::kHeight - y;
        view->feedTouchMove(1, ids, &wx, &wy);
    }
    void release(float x, float y) { feed(&engine::GLView::feedTouchEnd, x, y); }
    void cancel(float x, float y) { feed(&engine::GLView::feedTouchCancel, x, y); }

    // A node under everything else in the scene whose listener claims every
    // touch offered to it and notes each phase in below ("began", ...).
    void listenBelow() { scenetest::listenBelow(director, scene, &below); }

    // Solid-colour pictures of the given size.
    std::string solidPng(const std::string& name, const std::string& colour, int width = 40,
                         int height = 20) {
        return scenetest::solidPng(images, name, colour, width, height);
    }

    Log below;

private:
    static constexpr intptr_t kTouchId = 0;

    using Feed = void (engine::GLView::*)(int, const intptr_t[], const float[], const float[]);
    void feed(Feed what, float x, float y) {
        const intptr_t ids[] = {kTouchId};
        const float wx = x;
        const float wy = spritetest::kHeight - y;
        (view->*what)(1, ids, &wx, &wy);
    }
};

}  // namespace touchtest
