#include "engine/renderer/Renderer.h"

#include <GL/glew.h>

namespace engine {

namespace {
// Written by the GL view whenever its geometry changes, read by cameras.
Viewport defaultViewport;
}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::init() {
    initialised_ = true;
}

void Renderer::beginFrame() {}

void Renderer::endFrame() {}

void Renderer::clear(unsigned flags, const RgbaF& color, float depth, unsigned stencil,
                     float /*globalOrder*/) {
    // The clear is the frame's first command whatever its order; with no
    // other commands queued the order has nothing to sort against.
    pendingClear_.flags = flags;
    pendingClear_.color = color;
    pendingClear_.depth = depth;
    pendingClear_.stencil = stencil;
    clearPending_ = true;
}

void Renderer::addCommand(RenderCommand* /*command*/) {}

void Renderer::render() {
    if (!clearPending_) return;
    clearPending_ = false;
    if (!initialised_) return;
    GLbitfield mask = 0;
    if (pendingClear_.flags & CLEAR_COLOR) {
        clearColor_ = pendingClear_.color;
        glClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (pendingClear_.flags & CLEAR_DEPTH) {
        glClearDepth(pendingClear_.depth);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (pendingClear_.flags & CLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(pendingClear_.stencil));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0) glClear(mask);
}

void Renderer::setViewPort(int x, int y, unsigned width, unsigned height) {
    viewport_ = Viewport{x, y, width, height};
}

void Renderer::setDefaultViewport(const Viewport& viewport) {
    defaultViewport = viewport;
}

const Viewport& Renderer::getDefaultViewport() {
    return defaultViewport;
}

void Renderer::setScissorRect(float x, float y, float width, float height) {
    scissorRect_ = ScissorRect{x, y, width, height};
}

bool Renderer::checkVisibility(const Mat4& /*modelView*/, const Size& /*size*/) const {
    return true;
}

}  // namespace engine
