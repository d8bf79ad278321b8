#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace testsupport {

// A hidden GLFW window with a current OpenGL 2.x context (8-bit RGBA,
// 24-bit depth, 8-bit stencil) and GLEW initialised: what the engine's GL
// window provides, without the engine. Needs an X display (run the test
// under scripts/with-display.sh). Destroy every GL object made through the
// engine (device, caches) before the context goes. GLFW stays initialised
// after destruction: terminating it unloads the GL driver, and the driver's
// own allocations would then be reported as leaks of an unknown module,
// out of reach of the sanitizer's suppressions.
class GLContext {
public:
    explicit GLContext(int width = 64, int height = 64);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // True when the window, the context and GLEW are all ready.
    bool ok() const { return window_ != nullptr && glewReady_; }
    // Why ok() is false (empty otherwise).
    const std::string& error() const { return error_; }

    int width() const { return width_; }
    int height() const { return height_; }

    // RGBA bytes of the rectangle at (x, y) of the bound read framebuffer,
    // in GL order (origin bottom-left, first row the bottom one).
    std::vector<uint8_t> readPixels(int x, int y, int width, int height) const;
    // One RGBA pixel at (x, y), origin bottom-left.
    std::array<uint8_t, 4> pixel(int x, int y) const;
    // glGetError() drained: the first error since the last call, 0 for none.
    unsigned int takeGLError() const;

private:
    GLFWwindow* window_ = nullptr;
    bool glewReady_ = false;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};

}  // namespace testsupport
