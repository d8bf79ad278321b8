#pragma once

#include "engine/renderer/backend/TextureBackendNull.h"
#include "engine/renderer/backend/TextureCubeBackend.h"

namespace engine {
namespace backend {

// A cube map with no storage: each face upload is recorded as a level-0
// upload of the whole face.
class TextureCubeNull : public TextureCubeBackend, public TextureBackendNull {
public:
    TextureCubeNull(NullDeviceLog* log, const TextureDescriptor& descriptor);

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override { setSampler(sampler); }
    void updateFaceData(TextureCubeFace side, const void* data) override;
    // Hands (null, 0, 0): there are no pixels to read.
    void getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height, bool flipImage,
                  const PixelCallback& callback) override;
    void generateMipmaps() override { hasMipmaps_ = true; }
};

}  // namespace backend
}  // namespace engine
