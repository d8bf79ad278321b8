#include "engine/renderer/backend/BufferGL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

BufferGL::BufferGL(std::size_t size, BufferType type, BufferUsage usage) : Buffer(size, type, usage) {
    // Without a context the entry point is not loaded; the buffer holds no
    // name and its updates are ignored.
    if (glGenBuffers != nullptr) glGenBuffers(1, &buffer_);
    if (buffer_ == 0) return;
    // Allocate the store now: size_ always describes real GPU storage, so
    // sub-range updates can be checked against it.
    glBindBuffer(target(), buffer_);
    glBufferData(target(), static_cast<GLsizeiptr>(size_), nullptr, UtilsGL::toGLBufferUsage(usage_));
    glBindBuffer(target(), 0);
}

BufferGL::~BufferGL() {
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
}

GLenum BufferGL::target() const {
    return UtilsGL::toGLBufferTarget(type_);
}

void BufferGL::updateData(const void* data, std::size_t size) {
    if (buffer_ == 0) return;
    glBindBuffer(target(), buffer_);
    glBufferData(target(), static_cast<GLsizeiptr>(size), data, UtilsGL::toGLBufferUsage(usage_));
    size_ = size;
}

void BufferGL::updateSubData(const void* data, std::size_t offset, std::size_t size) {
    if (buffer_ == 0) return;
    if (offset > size_ || size > size_ - offset) {
        log("BufferGL: refused an update of %zu bytes at offset %zu into a buffer of %zu bytes", size, offset,
            size_);
        return;
    }
    glBindBuffer(target(), buffer_);
    glBufferSubData(target(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

}  // namespace backend
}  // namespace engine
