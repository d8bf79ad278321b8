#pragma once

// The director running whole frames against the null render device through
// a headless view (no window, no display): a scene to put nodes in, the
// device's log of what each frame would have drawn, pictures made by
// ImageMagick's convert in a fresh folder per test, and a finger that feeds
// touches to the view at window coordinates (y down), the path a window's
// mouse takes. Positions given to the helpers are scene points (y up); the
// view is as large as the design size, so one maps 1:1 to the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/HeadlessGLView.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/NullDevice.h"
#include "engine/renderer/backend/Texture2DNull.h"
#include "tests/engine/2d/SceneTestHelpers.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/support/TempDir.h"

namespace headlesstest {

using Log = std::vector<std::string>;
using Kind = engine::backend::NullDeviceLog::Kind;

constexpr int kWidth = 240;
constexpr int kHeight = 160;

// The id the null device gave a texture's backend texture (0 for none).
inline uint64_t textureId(engine::Texture2D* texture) {
    if (texture == nullptr || texture->getBackendTexture() == nullptr) return 0;
    return static_cast<engine::backend::Texture2DNull*>(texture->getBackendTexture())->getId();
}

class HeadlessSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = engine::Director::instance();
        view = engine::HeadlessGLView::create("Lornfell headless test", kWidth, kHeight);
        ASSERT_NE(view, nullptr);
        director->setGLView(view);
        director->setClearColor(engine::RgbaF(0.0f, 1.0f, 0.0f, 1.0f));
        scene = engine::Scene::create();
        ASSERT_NE(scene, nullptr);
        director->startWithScene(scene);
        director->runFrame();
    }

    void TearDown() override {
        if (director == nullptr) return;
        engine::SpriteFrameCache::destroyInstance();
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        director->end();
        director->runFrame();
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    engine::backend::NullDeviceLog& deviceLog() const { return *engine::backend::NullDevice::currentLog(); }

    // Runs one whole frame (drawn only when something changed); afterwards
    // the device log holds that frame alone.
    void frame() {
        deviceLog().clear();
        director->runFrame();
    }

    // The same, drawn whatever changed, as after the window was exposed.
    void redrawFrame() {
        deviceLog().clear();
        director->drawFrame();
    }

    unsigned drawCalls() const { return director->getRenderer()->getDrawnBatches(); }

    // The texture on unit 0 of each draw of the last frame, in order.
    std::vector<uint64_t> drawnTextures() const {
        std::vector<uint64_t> ids;
        for (const auto& draw : deviceLog().draws()) {
            auto found = draw.textures.find(0);
            ids.push_back(found == draw.textures.end() ? 0 : found->second);
        }
        return ids;
    }

    void press(float x, float y) { feed(&engine::GLView::feedTouchBegin, x, y); }
    void move(float x, float y) { feed(&engine::GLView::feedTouchMove, x, y); }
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

    // A 40 x 20 picture in quarters: red top-left, blue top-right, white
    // bottom-left, black bottom-right.
    std::string quartersPng(const std::string& name = "quarters.png") {
        return images.convert(
            name,
            "-size 20x10 xc:red xc:blue +append '(' -size 20x10 xc:white xc:black +append ')' "
            "-append",
            "PNG24");
    }

    engine::Director* director = nullptr;
    engine::HeadlessGLView* view = nullptr;
    engine::Scene* scene = nullptr;
    Log below;
    testsupport::TempDir folder{"lornfell-headless"};
    imagetest::ImageFactory images{folder.folder()};

private:
    static constexpr intptr_t kTouchId = 0;

    using Feed = void (engine::GLView::*)(int, const intptr_t[], const float[], const float[]);
    void feed(Feed what, float x, float y) {
        const intptr_t ids[] = {kTouchId};
        const float wx = x;
        const float wy = kHeight - y;
        (view->*what)(1, ids, &wx, &wy);
    }
};

}  // namespace headlesstest
