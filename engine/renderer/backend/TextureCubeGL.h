/*
 * Declares the GL-backed cube map, which keeps its GL name together with the format and sampler
 * values last resolved for it, so that uploads and sampler changes can reuse them.
 */
#pragma once

#include <GL/glew.h>

#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/backend/TextureCubeBackend.h"

namespace engine {
namespace backend {

// A GL cube map; faces upload with the GL_RGBA internal format.
class TextureCubeGL : public TextureCubeBackend {
public:
    explicit TextureCubeGL(const TextureDescriptor& descriptor);
    ~TextureCubeGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void updateFaceData(TextureCubeFace side, const void* data) override;
    void getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height, bool flipImage,
                  const PixelCallback& callback) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor) override;

    void apply(int slot) const;
    GLuint getHandler() const { return texture_; }

private:
    // Shared by the constructor and updateTextureDescriptor; it resets parameters_ and the mipmap
    // flags but keeps the same GL name.
    void initWithDescriptor(const TextureDescriptor& descriptor);

    GLuint texture_ = 0;
    TextureParametersGL parameters_;
    // Guards against generating the mipmap chain twice for one descriptor.
    bool generatedMipmaps_ = false;
};

}  // namespace backend
}  // namespace engine
