#pragma once

#include <GL/glew.h>

#include "engine/renderer/backend/Buffer.h"

namespace engine {
namespace backend {

// One GL buffer object. The store is allocated at construction (size bytes,
// undefined contents), so sub-range updates are valid from the start.
class BufferGL : public Buffer {
public:
    BufferGL(std::size_t size, BufferType type, BufferUsage usage);
    ~BufferGL() override;

    void updateData(const void* data, std::size_t size) override;
    void updateSubData(const void* data, std::size_t offset, std::size_t size) override;
    void usingDefaultStoredData(bool) override {}

    GLuint getHandler() const { return buffer_; }

private:
    GLenum target() const;

    GLuint buffer_ = 0;
};

}  // namespace backend
}  // namespace engine
