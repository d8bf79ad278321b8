#pragma once

#include <cstddef>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// A GPU buffer of vertices or indices. Created by Device::newBuffer, which
// hands one reference to the caller.
class Buffer : public Ref {
public:
    // Replaces the whole store with size bytes of data (data may be null to
    // only allocate); the store's size becomes size.
    virtual void updateData(const void* data, std::size_t size) = 0;
    // Writes size bytes at offset into the store. A range that does not lie
    // inside the allocated store is refused with a log line.
    virtual void updateSubData(const void* data, std::size_t offset, std::size_t size) = 0;
    // Kept for the renderer's interface; the GL buffer keeps no CPU copy.
    virtual void usingDefaultStoredData(bool needDefaultStoredData) = 0;

    std::size_t getSize() const { return size_; }
    BufferType getType() const { return type_; }
    BufferUsage getUsage() const { return usage_; }

protected:
    Buffer(std::size_t size, BufferType type, BufferUsage usage) : size_(size), type_(type), usage_(usage) {}

    std::size_t size_ = 0;
    BufferType type_ = BufferType::Vertex;
    BufferUsage usage_ = BufferUsage::Static;
};

}  // namespace backend
}  // namespace engine
