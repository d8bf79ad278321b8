#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Configuration.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/TextureBackend.h"
#include "tests/support/GLContext.h"
#include "tests/support/TempDir.h"

namespace texturetest {

// A hidden window with a current context and a temporary folder on the
// search paths. Textures made in a test must be gone before TearDown, which
// empties the release pool and destroys the device before the context.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = std::make_unique<testsupport::GLContext>();
        ASSERT_TRUE(context_->ok()) << context_->error();
        engine::FileUtils::instance()->setSearchPaths({tmp_.folder()});
    }

    void TearDown() override {
        engine::FileUtils::instance()->setSearchPaths({});
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        engine::backend::Device::destroyInstance();
        engine::Configuration::destroyInstance();
        context_.reset();
    }

    // Level 0 of the texture as RGBA bytes, top row of the picture first.
    static std::vector<uint8_t> readBack(engine::Texture2D* texture) {
        std::vector<uint8_t> out;
        texture->getBackendTexture()->getBytes(
            0, 0, texture->getPixelsWide(), texture->getPixelsHigh(), false,
            [&out](const unsigned char* pixels, std::size_t width, std::size_t height) {
                if (pixels) out.assign(pixels, pixels + width * height * 4);
            });
        return out;
    }

    testsupport::TempDir tmp_{"lornfell-texture"};
    std::unique_ptr<testsupport::GLContext> context_;
};

}  // namespace texturetest
