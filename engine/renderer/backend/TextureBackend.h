#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// Receives pixels read back from a texture or the screen: RGBA, 4 bytes per
// pixel, tightly packed; (null, 0, 0) when nothing could be read.
using PixelCallback = std::function<void(const unsigned char* pixels, std::size_t width, std::size_t height)>;

// A GPU texture. Created by Device::newTexture (one reference to the caller).
class TextureBackend : public Ref {
public:
    virtual void updateSamplerDescriptor(const SamplerDescriptor& sampler) = 0;
    // Reads the w x h rectangle at (x, y) as RGBA bytes; with flipImage the
    // first row handed over is the top one.
    virtual void getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height, bool flipImage,
                          const PixelCallback& callback) = 0;
    // Builds the mipmap chain once (never for render targets).
    virtual void generateMipmaps() = 0;
    // Re-initialises the texture for a new format, size or sampler.
    virtual void updateTextureDescriptor(const TextureDescriptor& descriptor);

    PixelFormat getTextureFormat() const { return textureFormat_; }
    TextureUsage getTextureUsage() const { return textureUsage_; }
    TextureType getTextureType() const { return textureType_; }
    bool hasMipmaps() const { return hasMipmaps_; }
    bool isCompressed() const { return isCompressed_; }
    uint8_t getBitsPerElement() const { return bitsPerElement_; }

protected:
    explicit TextureBackend(const TextureDescriptor& descriptor);

    uint8_t bitsPerElement_ = 0;
    bool hasMipmaps_ = false;
    bool isCompressed_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    TextureType textureType_ = TextureType::Texture2D;
    PixelFormat textureFormat_ = PixelFormat::RGBA8888;
    TextureUsage textureUsage_ = TextureUsage::Read;
};

}  // namespace backend
}  // namespace engine
