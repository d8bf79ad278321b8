/*
 * Owns one GL cube-map texture and turns descriptors into its format and sampler settings.
 * Construction and later descriptor changes share one path that clears the mipmap flags, resolves
 * the GL types and then sends the sampler settings to GL. Sampler changes, face uploads and mipmap
 * generation bind on texture unit 0 and leave the cube map bound there.
 */
#include "engine/renderer/backend/TextureCubeGL.h"

#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

TextureCubeGL::TextureCubeGL(const TextureDescriptor& descriptor) : TextureCubeBackend(descriptor) {
    // The name must exist before the descriptor is applied, because updateSamplerDescriptor skips
    // its GL calls while texture_ is 0.
    glGenTextures(1, &texture_);
    initWithDescriptor(descriptor);
}

TextureCubeGL::~TextureCubeGL() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
}

void TextureCubeGL::initWithDescriptor(const TextureDescriptor& descriptor) {
    // The qualified call reaches the base version; an unqualified one would come back here through
    // the override without end.
    TextureBackend::updateTextureDescriptor(descriptor);
    hasMipmaps_ = false;
    generatedMipmaps_ = false;
    // Starting from fresh defaults keeps a DontCare field from inheriting the previous
    // descriptor's setting.
    parameters_ = TextureParametersGL();
    UtilsGL::toGLTypes(textureFormat_, parameters_.internalFormat, parameters_.format, parameters_.type,
                       isCompressed_);
    updateSamplerDescriptor(descriptor.samplerDescriptor);
}

void TextureCubeGL::updateTextureDescriptor(const TextureDescriptor& descriptor) {
    initWithDescriptor(descriptor);
}

void TextureCubeGL::updateSamplerDescriptor(const SamplerDescriptor& sampler) {
    // Cube faces are square and the engine only makes power-of-two ones.
    if (sampler.magFilter != SamplerFilter::DontCare) {
        parameters_.magFilter = UtilsGL::toGLMagFilter(sampler.magFilter);
    }
    if (sampler.minFilter != SamplerFilter::DontCare) {
        // With the power-of-two argument true, hasMipmaps_ does not alter the chosen filter.
        parameters_.minFilter = UtilsGL::toGLMinFilter(sampler.minFilter, hasMipmaps_, true);
    }
    if (sampler.sAddressMode != SamplerAddressMode::DontCare) {
        parameters_.sAddressMode = UtilsGL::toGLAddressMode(sampler.sAddressMode, true);
    }
    if (sampler.tAddressMode != SamplerAddressMode::DontCare) {
        parameters_.tAddressMode = UtilsGL::toGLAddressMode(sampler.tAddressMode, true);
    }
    if (texture_ == 0) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, parameters_.minFilter);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, parameters_.magFilter);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, parameters_.sAddressMode);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, parameters_.tAddressMode);
}

void TextureCubeGL::updateFaceData(TextureCubeFace side, const void* data) {
    if (texture_ == 0 || isCompressed_) return;
    const int face = static_cast<int>(side);
    // A value cast from outside 0..5 would make the target computed below name something other
    // than a cube face.
    if (face < 0 || face > 5) return;
    // Rows are tightly packed: a 3-pixel RGB888 row is 9 bytes, which GL's default alignment of 4
    // would step over as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    // GL numbers the face targets consecutively in the enum's order, so NEGATIVE_Y (3) is the
    // positive-x target plus 3.
    glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA,
                 static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0, parameters_.format,
                 parameters_.type, data);
}

void TextureCubeGL::getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                             bool flipImage, const PixelCallback& callback) {
    Texture2DGL::readPixels(GL_TEXTURE_CUBE_MAP_POSITIVE_X, texture_, x, y, width, height, flipImage,
                            callback);
}

void TextureCubeGL::generateMipmaps() {
    if (textureUsage_ == TextureUsage::RenderTarget || generatedMipmaps_ || texture_ == 0) return;
    // Later calls return early until initWithDescriptor clears this flag.
    generatedMipmaps_ = true;
    hasMipmaps_ = true;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
}

// The unit for slot stays active afterwards, so later binds land there until another unit is
// selected.
void TextureCubeGL::apply(int slot) const {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + slot));
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture_);
}

}  // namespace backend
}  // namespace engine
