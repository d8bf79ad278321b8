/*
 * Gives the OpenGL renderer tests a common base: a GoogleTest fixture that opens a context for
 * each test, a recorder that diverts engine log lines into one shared string, the interleaved
 * vertex that quads are built from, and helpers for a pixel projection and a tolerant colour
 * check. A derived SetUp runs the base one first. A derived TearDown drops its own GPU objects
 * before it calls the base one, because the device and the context end there.
 */
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/renderer/Configuration.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "tests/support/GLContext.h"

namespace backendtest {

// Collects engine log lines while a test runs.
class LogCapture {
public:
    LogCapture() { engine::setLogSink(&LogCapture::sink); }
    // The text is static and the constructor does not empty it, so it is emptied here, once the
    // sink is gone, for the next capture to start blank.
    ~LogCapture() {
        engine::setLogSink(nullptr);
        std::lock_guard<std::mutex> lock(mutex());
        text().clear();
    }
    std::string lines() const {
        std::lock_guard<std::mutex> lock(mutex());
        return text();
    }

private:
    static void sink(const char* line, std::size_t length) {
        std::lock_guard<std::mutex> lock(mutex());
        text().append(line, length);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& text() {
        static std::string t;
        return t;
    }
};

// A 64 x 64 hidden window with a current context; every engine singleton
// that holds GL objects is destroyed before the context goes.
class BackendTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        context_ = std::make_unique<testsupport::GLContext>(kSize, kSize);
        // A failed ASSERT returns from this function only, so a derived SetUp has to check
        // HasFatalFailure() before it touches the device.
        ASSERT_TRUE(context_->ok()) << context_->error();
    }

    void TearDown() override {
        // Objects whose last reference sits in the pool are freed first, while the device and the
        // context still exist.
        engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
        engine::backend::ProgramCache::destroyInstance();
        engine::backend::ShaderCache::destroyInstance();
        engine::backend::Device::destroyInstance();
        engine::Configuration::destroyInstance();
        context_.reset();
    }

    std::unique_ptr<testsupport::GLContext> context_;
};

// The engine's 24-byte 2D vertex.
struct Vertex2D {
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(Vertex2D) == 24, "the vertex layout below assumes 24 bytes");

// Column-major orthographic projection from window pixels to clip space.
inline std::array<float, 16> pixelProjection(float width, float height) {
    // With a width of 64, x = 0 gives -1 and x = 64 gives 64 * 2 / 64 - 1 = 1. The two -1 entries
    // belong to the fourth column, the translation.
    return {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
}

// Within tol of each channel of the expected RGBA colour.
inline ::testing::AssertionResult colorNear(const std::array<uint8_t, 4>& actual, std::array<int, 4> expected,
                                            int tol = 2) {
    // Alpha counts like the other channels. The bytes are subtracted as ints, so 126 against 128
    // is -2 and still passes with a tol of 2.
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tol) {
            return ::testing::AssertionFailure()
                   << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << "), expected (" << expected[0] << ", " << expected[1] << ", "
                   << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace backendtest
