/*
 * Stands in for a GL cube map by recording uploads in the null device log, without reading the
 * pixels.
 */
#include "engine/renderer/backend/TextureCubeNull.h"

namespace engine {
namespace backend {

TextureCubeNull::TextureCubeNull(NullDeviceLog* log, const TextureDescriptor& descriptor)
    : TextureCubeBackend(descriptor), TextureBackendNull(log, descriptor) {}

void TextureCubeNull::updateFaceData(TextureCubeFace, const void*) {
    // The face is not part of the record, so uploads to different faces look alike.
    recordUpload(textureFormat_, 0, 0, width_, height_, 0, false, false);
}

void TextureCubeNull::getBytes(std::size_t, std::size_t, std::size_t, std::size_t, bool,
                               const PixelCallback& callback) {
    // An empty callback is skipped.
    if (callback) callback(nullptr, 0, 0);
}

}  // namespace backend
}  // namespace engine
