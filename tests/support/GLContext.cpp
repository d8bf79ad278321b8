/*
 * Opens a hidden window, makes its GL context current and reads pixels and errors back from it.
 * The constructor stops at the first step that fails and leaves the reason in error_. The reading
 * methods test ok() first, so on a failed context they return zeros without calling GL.
 */
#include "tests/support/GLContext.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace testsupport {

GLContext::GLContext(int width, int height) : width_(width), height_(height) {
    if (glfwInit() != GLFW_TRUE) {
        error_ = "glfwInit failed (no X display?)";
        return;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    window_ = glfwCreateWindow(width, height, "lornfell-gl-test", nullptr, nullptr);
    if (window_ == nullptr) {
        error_ = "no OpenGL 2.x window could be created";
        // The destructor returns early when window_ is null, so this path has to shut GLFW down
        // itself.
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window_);
    // GLEW reads this flag inside glewInit(), which also needs the context made current above.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    if (status != GLEW_OK) {
        error_ = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(status));
        return;
    }
    glewReady_ = true;
    // glewInit may leave an error behind on some drivers.
    while (glGetError() != GL_NO_ERROR) {
    }
    glViewport(0, 0, width, height);
}

GLContext::~GLContext() {
    if (window_ == nullptr) return;
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
}

std::vector<uint8_t> GLContext::readPixels(int x, int y, int width, int height) const {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    if (!ok() || pixels.empty()) return pixels;
    // Rows must be packed tightly: an alignment of 8 set elsewhere would pad a 3-pixel row from 12
    // to 16 bytes and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<uint8_t, 4> GLContext::pixel(int x, int y) const {
    const std::vector<uint8_t> bytes = readPixels(x, y, 1, 1);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

unsigned int GLContext::takeGLError() const {
    if (!ok()) return 0;
    GLenum first = GL_NO_ERROR;
    // The bound keeps a context that reports errors without end from hanging the test.
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

}  // namespace testsupport
