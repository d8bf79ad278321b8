#pragma once

#include <GL/glew.h>

#include "engine/renderer/backend/Texture2DBackend.h"

namespace engine {
namespace backend {

// The GL sampler parameters and pixel triple of a texture, as applied.
struct TextureParametersGL {
    GLint magFilter = GL_LINEAR;
    GLint minFilter = GL_LINEAR;
    GLint sAddressMode = GL_CLAMP_TO_EDGE;
    GLint tAddressMode = GL_CLAMP_TO_EDGE;
    GLint internalFormat = GL_RGBA;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
};

// A GL two-dimensional texture. Construction allocates zero-filled storage
// of the descriptor's size at level 0.
class Texture2DGL : public Texture2DBackend {
public:
    explicit Texture2DGL(const TextureDescriptor& descriptor);
    ~Texture2DGL() override;

    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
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

    // Binds the texture to texture unit slot.
    void apply(int slot) const;

    GLuint getHandler() const { return texture_; }
    const TextureParametersGL& getParameters() const { return parameters_; }

    // Reads a w x h RGBA rectangle of one texture image (target is
    // GL_TEXTURE_2D or a cube face) through a temporary framebuffer; the
    // bound framebuffer is restored afterwards.
    static void readPixels(GLenum target, GLuint texture, std::size_t x, std::size_t y, std::size_t width,
                           std::size_t height, bool flipImage, const PixelCallback& callback);

private:
    void initWithDescriptor(const TextureDescriptor& descriptor);
    void applySampler(const SamplerDescriptor& sampler, bool bindNow);
    void setSamplerParameters() const;
    bool usesMipmapFilter() const;

    GLuint texture_ = 0;
    TextureParametersGL parameters_;
    bool generatedMipmaps_ = false;
};

}  // namespace backend
}  // namespace engine
