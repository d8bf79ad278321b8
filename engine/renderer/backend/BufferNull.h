#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/backend/Buffer.h"

namespace engine {
namespace backend {

// A buffer that keeps its store in memory, so what the renderer uploaded can
// be read back by tests. Same size rules as a GPU buffer: the store is
// allocated at construction and sub-range updates must lie inside it.
class BufferNull : public Buffer {
public:
    BufferNull(std::size_t size, BufferType type, BufferUsage usage);

    void updateData(const void* data, std::size_t size) override;
    void updateSubData(const void* data, std::size_t offset, std::size_t size) override;
    void usingDefaultStoredData(bool) override {}

    const std::vector<uint8_t>& getData() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

}  // namespace backend
}  // namespace engine
