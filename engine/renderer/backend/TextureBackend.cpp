/*
 * Copies a descriptor's format, usage and size into the shared fields. The constructor names the
 * base version because derived overrides cannot run yet; an override should call it before reading
 * those fields.
 */
#include "engine/renderer/backend/TextureBackend.h"

namespace engine {
namespace backend {

TextureBackend::TextureBackend(const TextureDescriptor& descriptor) {
    TextureBackend::updateTextureDescriptor(descriptor);
}

void TextureBackend::updateTextureDescriptor(const TextureDescriptor& descriptor) {
    bitsPerElement_ = static_cast<uint8_t>(bitsPerPixel(descriptor.textureFormat));
    textureType_ = descriptor.textureType;
    textureFormat_ = descriptor.textureFormat;
    textureUsage_ = descriptor.textureUsage;
    width_ = descriptor.width;
    height_ = descriptor.height;
}

}  // namespace backend
}  // namespace engine
