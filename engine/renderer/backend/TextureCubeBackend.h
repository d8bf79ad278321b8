#pragma once

#include "engine/renderer/backend/TextureBackend.h"

namespace engine {
namespace backend {

// The six faces of a cube map (positive x, negative x, positive y,
// negative y, positive z, negative z).
enum class TextureCubeFace : int32_t {
    POSITIVE_X = 0,
    NEGATIVE_X = 1,
    POSITIVE_Y = 2,
    NEGATIVE_Y = 3,
    POSITIVE_Z = 4,
    NEGATIVE_Z = 5,
};

// A cube-map texture; the launcher never creates one.
class TextureCubeBackend : public TextureBackend {
public:
    // data holds width x height pixels of the texture's format for one face.
    virtual void updateFaceData(TextureCubeFace side, const void* data) = 0;

protected:
    explicit TextureCubeBackend(const TextureDescriptor& descriptor) : TextureBackend(descriptor) {}
};

}  // namespace backend
}  // namespace engine
