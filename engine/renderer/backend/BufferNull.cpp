/*
 * Stands in for a GPU buffer with a zero-filled byte vector whose length follows size_.
 */
#include "engine/renderer/backend/BufferNull.h"

#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace backend {

BufferNull::BufferNull(std::size_t size, BufferType type, BufferUsage usage)
    : Buffer(size, type, usage), data_(size, 0) {}

void BufferNull::updateData(const void* data, std::size_t size) {
    // Zeroing first gives null data a defined store.
    data_.assign(size, 0);
    if (data != nullptr && size > 0) std::memcpy(data_.data(), data, size);
    size_ = size;
}

void BufferNull::updateSubData(const void* data, std::size_t offset, std::size_t size) {
    // Subtracting avoids overflow: in 16 bytes, offset 12 leaves 4, so 8 are refused.
    if (offset > size_ || size > size_ - offset) {
        log("BufferNull: refused an update of %zu bytes at offset %zu into a buffer of %zu bytes", size,
            offset, size_);
        return;
    }
    if (data != nullptr && size > 0) std::memcpy(data_.data() + offset, data, size);
}

}  // namespace backend
}  // namespace engine
