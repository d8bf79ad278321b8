#pragma once

// A real window driven by the director, a scene to put nodes in, and the
// frame read back after the visit, before the swap. Pictures are made by
// ImageMagick's convert in a fresh folder per test.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/renderer/CaptureScreenCallbackCommand.h"
#include "engine/renderer/Renderer.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/support/TempDir.h"

namespace spritetest {

using Rgba = std::array<int, 4>;

constexpr int kWidth = 240;
constexpr int kHeight = 160;
const engine::RgbaF kClearGreen(0.0f, 1.0f, 0.0f, 1.0f);
const Rgba kGreen{0, 255, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

class SpriteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = engine::Director::instance();
        view = engine::GLViewImpl::createWindowed("Lornfell sprite test", engine::Rect(0, 0, kWidth, kHeight),
                                                  1.0f, false);
        ASSERT_NE(view, nullptr) << "needs an X display (scripts/with-display.sh)";
        director->setGLView(view);
        director->setClearColor(kClearGreen);
        capture.init(1.0e9f);
        capture.func = [this](const unsigned char* data, std::size_t width, std::size_t height) {
            pixels.assign(data, data + width * height * 4);
            capturedWidth = width;
            capturedHeight = height;
        };
        director->getEventDispatcher()->addCustomListener(
            engine::Director::EVENT_AFTER_VISIT,
            [this](engine::EventCustom*) { director->getRenderer()->addCommand(&capture); });
        scene = engine::Scene::create();
        ASSERT_NE(scene, nullptr);
        director->startWithScene(scene);
        // The command buffer learns its viewport from the first draw; until
        // then a frame that draws nothing reads back nothing. One frame with
        // a speck in it first, so that empty frames can be checked too.
        engine::Sprite* speck = engine::Sprite::create();
        ASSERT_NE(speck, nullptr);
        speck->setTextureRegion(engine::Rect(0, 0, 1, 1));
        scene->addChild(speck);
        director->runFrame();
        scene->removeChild(speck);
    }

    void TearDown() override {
        if (director == nullptr) return;
        engine::SpriteFrameCache::destroyInstance();
        // The creation references go first, so that the purge destroys the
        // scene (and its GL objects) while the window still exists.
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        director->end();
        director->runFrame();
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    // Runs one whole frame; its pixels and counters can then be read.
    void frame() {
        pixels.clear();
        director->runFrame();
        ASSERT_EQ(capturedWidth, static_cast<std::size_t>(kWidth));
        ASSERT_EQ(capturedHeight, static_cast<std::size_t>(kHeight));
    }

    // RGBA at scene point (x, y), y up from the bottom as nodes are placed.
    Rgba at(int x, int y) const {
        const int row = kHeight - 1 - y;
        const std::size_t i =
            (static_cast<std::size_t>(row) * capturedWidth + static_cast<std::size_t>(x)) * 4;
        if (i + 3 >= pixels.size()) return {-1, -1, -1, -1};
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    // Whether the pixel at (x, y) is within tolerance of expected.
    ::testing::AssertionResult near(int x, int y, const Rgba& expected, int tolerance = 2) const {
        const Rgba got = at(x, y);
        for (int c = 0; c < 3; ++c) {
            if (std::abs(got[c] - expected[c]) > tolerance) {
                return ::testing::AssertionFailure()
                       << "at (" << x << ", " << y << "): got (" << got[0] << ", " << got[1] << ", " << got[2]
                       << "), want (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    unsigned drawCalls() const { return director->getRenderer()->getDrawnBatches(); }

    // A 40 x 20 picture in quarters: red top-left, blue top-right, white
    // bottom-left, black bottom-right (none of them the clear colour).
    std::string quartersPng(const std::string& name = "quarters.png") {
        return images.convert(
            name,
            "-size 20x10 xc:red xc:blue +append '(' -size 20x10 xc:white xc:black +append ')' "
            "-append",
            "PNG24");
    }

    engine::Director* director = nullptr;
    engine::GLViewImpl* view = nullptr;
    engine::Scene* scene = nullptr;
    engine::CaptureScreenCallbackCommand capture;
    std::vector<unsigned char> pixels;
    std::size_t capturedWidth = 0;
    std::size_t capturedHeight = 0;
    testsupport::TempDir folder{"lornfell-sprite"};
    imagetest::ImageFactory images{folder.folder()};
};

}  // namespace spritetest
