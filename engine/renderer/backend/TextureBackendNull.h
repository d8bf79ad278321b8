#pragma once

#include <cstdint>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/NullDeviceLog.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// What the null 2D and cube textures share: an id, the log they record
// into, and the records of their creation, uploads and free. Each texture
// records its creation once (with the descriptor's size and format) and its
// free once, when it is destroyed.
class TextureBackendNull {
public:
    TextureBackendNull(NullDeviceLog* log, const TextureDescriptor& descriptor);
    ~TextureBackendNull();
    TextureBackendNull(const TextureBackendNull&) = delete;
    TextureBackendNull& operator=(const TextureBackendNull&) = delete;

    uint64_t getId() const { return id_; }
    const SamplerDescriptor& getSampler() const { return sampler_; }

protected:
    void setSampler(const SamplerDescriptor& sampler);
    void recordUpload(PixelFormat format, std::size_t xoffset, std::size_t yoffset, std::size_t width,
                      std::size_t height, std::size_t level, bool subImage, bool compressed);

private:
    RefPtr<NullDeviceLog> log_;
    uint64_t id_ = 0;
    SamplerDescriptor sampler_;
};

}  // namespace backend
}  // namespace engine
