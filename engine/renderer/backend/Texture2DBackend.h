#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/renderer/backend/TextureBackend.h"

namespace engine {
namespace backend {

// A two-dimensional texture: uploads of whole levels and of rectangles.
// Any upload at a level other than 0 marks the texture as having mipmaps.
class Texture2DBackend : public TextureBackend {
public:
    // data holds width x height pixels of the texture's format (rows
    // unpadded); null only allocates.
    virtual void updateData(const uint8_t* data, std::size_t width, std::size_t height,
                            std::size_t level) = 0;
    virtual void updateCompressedData(const uint8_t* data, std::size_t width, std::size_t height,
                                      std::size_t dataLength, std::size_t level) = 0;
    virtual void updateSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                               std::size_t height, std::size_t level, const uint8_t* data) = 0;
    virtual void updateCompressedSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                         std::size_t height, std::size_t dataLength, std::size_t level,
                                         const uint8_t* data) = 0;

    std::size_t getWidth() const { return width_; }
    std::size_t getHeight() const { return height_; }

protected:
    explicit Texture2DBackend(const TextureDescriptor& descriptor) : TextureBackend(descriptor) {}
};

}  // namespace backend
}  // namespace engine
