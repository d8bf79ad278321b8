#pragma once

#include "engine/renderer/backend/Texture2DBackend.h"
#include "engine/renderer/backend/TextureBackendNull.h"

namespace engine {
namespace backend {

// A 2D texture with no storage: every upload is recorded (size, format,
// level, rectangle) and nothing can be read back.
class Texture2DNull : public Texture2DBackend, public TextureBackendNull {
public:
    Texture2DNull(NullDeviceLog* log, const TextureDescriptor& descriptor);

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override { setSampler(sampler); }
    // Hands (null, 0, 0): there are no pixels to read.
    void getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height, bool flipImage,
                  const PixelCallback& callback) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor) override;

    void updateData(const uint8_t* data, std::size_t width, std::size_t height, std::size_t level) override;
    void updateCompressedData(const uint8_t* data, std::size_t width, std::size_t height,
                              std::size_t dataLength, std::size_t level) override;
    void updateSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width, std::size_t height,
                       std::size_t level, const uint8_t* data) override;
    void updateCompressedSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                 std::size_t height, std::size_t dataLength, std::size_t level,
                                 const uint8_t* data) override;
};

}  // namespace backend
}  // namespace engine
