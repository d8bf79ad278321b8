/*
 * Mirrors the state changes of a 2D texture without touching pixel data. The four upload methods
 * differ only in the offsets and the two flags they pass to recordUpload, and the log entry is
 * their sole output besides the mipmap flag.
 */
#include "engine/renderer/backend/Texture2DNull.h"

namespace engine {
namespace backend {

Texture2DNull::Texture2DNull(NullDeviceLog* log, const TextureDescriptor& descriptor)
    : Texture2DBackend(descriptor), TextureBackendNull(log, descriptor) {}

void Texture2DNull::getBytes(std::size_t, std::size_t, std::size_t, std::size_t, bool,
                             const PixelCallback& callback) {
    // The callback still runs, so a caller waiting for an answer gets one.
    if (callback) callback(nullptr, 0, 0);
}

void Texture2DNull::generateMipmaps() {
    // Render targets never gain the mipmap flag this way; for other usages a repeated call changes
    // nothing.
    if (textureUsage_ == TextureUsage::RenderTarget) return;
    hasMipmaps_ = true;
}

void Texture2DNull::updateTextureDescriptor(const TextureDescriptor& descriptor) {
    // The base version is named to store the new format and size, which later uploads report. No
    // log entry is made, and the texture keeps its id.
    TextureBackend::updateTextureDescriptor(descriptor);
    hasMipmaps_ = false;
    setSampler(descriptor.samplerDescriptor);
}

void Texture2DNull::updateData(const uint8_t*, std::size_t width, std::size_t height, std::size_t level) {
    // A whole-level upload starts at offset (0, 0); the last two arguments are subImage and
    // compressed.
    recordUpload(textureFormat_, 0, 0, width, height, level, false, false);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DNull::updateCompressedData(const uint8_t*, std::size_t width, std::size_t height, std::size_t,
                                         std::size_t level) {
    recordUpload(textureFormat_, 0, 0, width, height, level, false, true);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DNull::updateSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                  std::size_t height, std::size_t level, const uint8_t*) {
    recordUpload(textureFormat_, xoffset, yoffset, width, height, level, true, false);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DNull::updateCompressedSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                            std::size_t height, std::size_t, std::size_t level,
                                            const uint8_t*) {
    recordUpload(textureFormat_, xoffset, yoffset, width, height, level, true, true);
    if (level > 0) hasMipmaps_ = true;
}

}  // namespace backend
}  // namespace engine
