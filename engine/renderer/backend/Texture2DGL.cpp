/*
 * Owns one GL texture object and routes its storage, sampler settings, uploads and read-back
 * through GL. A descriptor is turned into cached GL parameters first, and the uploads then reuse
 * them for format, type and filtering. Uploads, sampler changes and mipmap generation work on
 * texture unit 0 and leave this texture bound there, so a caller must call apply again for
 * whatever that unit should draw with. Without a texture name, these operations return early.
 */
#include "engine/renderer/backend/Texture2DGL.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

namespace {

// Zero needs its own test because it has no bits to clear and would pass the mask. For 8, 8 & 7 is
// 0, so it passes; for 6, 6 & 5 is 4, so it fails.
bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The largest of 8, 4, 2, 1 that divides a row of width pixels.
GLint rowAlignment(std::size_t width, uint8_t bitsPerElement) {
    // Three pixels of 16 bits make 6 bytes, which 8 and 4 do not divide but 2 does, so the result
    // is 2. Five pixels of 24 bits make 15 bytes and fall through to 1. A larger alignment would
    // make GL skip padding bytes that the data does not have.
    const std::size_t rowBytes = width * bitsPerElement / 8;
    for (GLint alignment : {8, 4, 2}) {
        if (rowBytes % static_cast<std::size_t>(alignment) == 0) return alignment;
    }
    return 1;
}

}  // namespace

Texture2DGL::Texture2DGL(const TextureDescriptor& descriptor) : Texture2DBackend(descriptor) {
    glGenTextures(1, &texture_);
    initWithDescriptor(descriptor);
}

Texture2DGL::~Texture2DGL() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
}

void Texture2DGL::initWithDescriptor(const TextureDescriptor& descriptor) {
    // The order matters: size and format must be stored first, because the power-of-two test, the
    // GL type lookup and the zero fill all read them. The mipmap flags are cleared before the
    // sampler is applied, since the minification filter is chosen with hasMipmaps_.
    TextureBackend::updateTextureDescriptor(descriptor);
    hasMipmaps_ = false;
    generatedMipmaps_ = false;
    // Starting from the defaults means a DontCare setting in the new descriptor falls back to
    // linear filtering or edge clamping instead of the previous descriptor's value.
    parameters_ = TextureParametersGL();
    UtilsGL::toGLTypes(textureFormat_, parameters_.internalFormat, parameters_.format, parameters_.type,
                       isCompressed_);
    applySampler(descriptor.samplerDescriptor, true);
    // Compressed storage needs the compressed data itself; it is allocated
    // by the first compressed upload.
    if (isCompressed_ || width_ == 0 || height_ == 0) return;
    // The cast widens the product before it is multiplied out. A 4 x 4 texture at 16 bits per
    // pixel needs 4 * 4 * 16 / 8 = 32 bytes.
    std::vector<uint8_t> zeros(static_cast<std::size_t>(width_) * height_ * bitsPerElement_ / 8, 0);
    updateData(zeros.data(), width_, height_, 0);
}

void Texture2DGL::updateTextureDescriptor(const TextureDescriptor& descriptor) {
    initWithDescriptor(descriptor);
}

void Texture2DGL::applySampler(const SamplerDescriptor& sampler, bool bindNow) {
    // The helpers receive this along with the requested mode, so the GL value stored can depend on
    // the texture's size as well as on the sampler.
    const bool pow2 = isPowerOfTwo(width_) && isPowerOfTwo(height_);
    if (sampler.magFilter != SamplerFilter::DontCare) {
        parameters_.magFilter = UtilsGL::toGLMagFilter(sampler.magFilter);
    }
    if (sampler.minFilter != SamplerFilter::DontCare) {
        parameters_.minFilter = UtilsGL::toGLMinFilter(sampler.minFilter, hasMipmaps_, pow2);
    }
    if (sampler.sAddressMode != SamplerAddressMode::DontCare) {
        parameters_.sAddressMode = UtilsGL::toGLAddressMode(sampler.sAddressMode, pow2);
    }
    if (sampler.tAddressMode != SamplerAddressMode::DontCare) {
        parameters_.tAddressMode = UtilsGL::toGLAddressMode(sampler.tAddressMode, pow2);
    }
    // With bindNow false only the cached parameters change; they reach GL with the next
    // whole-level upload, which sends them again.
    if (!bindNow || texture_ == 0) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    setSamplerParameters();
}

void Texture2DGL::updateSamplerDescriptor(const SamplerDescriptor& sampler) {
    applySampler(sampler, true);
}

void Texture2DGL::setSamplerParameters() const {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, parameters_.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, parameters_.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, parameters_.sAddressMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, parameters_.tAddressMode);
}

bool Texture2DGL::usesMipmapFilter() const {
    switch (parameters_.minFilter) {
        case GL_NEAREST_MIPMAP_NEAREST:
        case GL_NEAREST_MIPMAP_LINEAR:
        case GL_LINEAR_MIPMAP_NEAREST:
        case GL_LINEAR_MIPMAP_LINEAR:
            return true;
        default:
            return false;
    }
}

void Texture2DGL::updateData(const uint8_t* data, std::size_t width, std::size_t height, std::size_t level) {
    if (texture_ == 0) return;
    // Rows arrive unpadded, so the alignment must divide the row length. An alignment of 1 fits
    // any width and is used whenever the filter reads mipmaps.
    glPixelStorei(GL_UNPACK_ALIGNMENT, usesMipmapFilter() ? 1 : rowAlignment(width, bitsPerElement_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    setSamplerParameters();
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), parameters_.internalFormat,
                 static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, parameters_.format,
                 parameters_.type, data);
    // The flag is only ever raised here; initWithDescriptor is what lowers it again.
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DGL::updateCompressedData(const uint8_t* data, std::size_t width, std::size_t height,
                                       std::size_t dataLength, std::size_t level) {
    if (texture_ == 0) return;
    // The byte count is passed explicitly for compressed data, so no row alignment is worked out
    // from the width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    setSamplerParameters();
    glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level),
                           static_cast<GLenum>(parameters_.internalFormat), static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height), 0, static_cast<GLsizei>(dataLength), data);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DGL::updateSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                std::size_t height, std::size_t level, const uint8_t* data) {
    if (texture_ == 0) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, usesMipmapFilter() ? 1 : rowAlignment(width, bitsPerElement_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // This overwrites part of an existing level and allocates nothing, so the level must already
    // have storage and the rectangle must lie inside it. Sampler parameters are left as they are.
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(xoffset),
                    static_cast<GLint>(yoffset), static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                    parameters_.format, parameters_.type, data);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DGL::updateCompressedSubData(std::size_t xoffset, std::size_t yoffset, std::size_t width,
                                          std::size_t height, std::size_t dataLength, std::size_t level,
                                          const uint8_t* data) {
    if (texture_ == 0) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The same precondition holds as for updateSubData, and GL also expects the format to match
    // that of the stored level.
    glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(xoffset),
                              static_cast<GLint>(yoffset), static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height), static_cast<GLenum>(parameters_.internalFormat),
                              static_cast<GLsizei>(dataLength), data);
    if (level > 0) hasMipmaps_ = true;
}

void Texture2DGL::generateMipmaps() {
    // The generated flag lasts until the texture is initialised again, so repeated calls cost
    // nothing in between.
    if (textureUsage_ == TextureUsage::RenderTarget || generatedMipmaps_ || texture_ == 0) return;
    generatedMipmaps_ = true;
    hasMipmaps_ = true;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture2DGL::apply(int slot) const {
    // Unit slot stays active afterwards; the upload methods select unit 0 themselves and do not
    // depend on it.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + slot));
    glBindTexture(GL_TEXTURE_2D, texture_);
}

void Texture2DGL::getBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                           bool flipImage, const PixelCallback& callback) {
    readPixels(GL_TEXTURE_2D, texture_, x, y, width, height, flipImage, callback);
}

void Texture2DGL::readPixels(GLenum target, GLuint texture, std::size_t x, std::size_t y, std::size_t width,
                             std::size_t height, bool flipImage, const PixelCallback& callback) {
    if (!callback) return;
    // Always RGBA: the buffer is sized for what glReadPixels writes, whatever
    // the texture's own format.
    const std::size_t rowBytes = width * 4;
    std::vector<unsigned char> pixels;
    if (texture == 0 || width == 0 || height == 0) {
        callback(nullptr, 0, 0);
        return;
    }
    pixels.resize(rowBytes * height);

    GLint previousFramebuffer = 0;
    // Saved so that reading back in the middle of a frame does not redirect later drawing.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Rows must be packed without gaps to fit the buffer. With an alignment of 8, a one-pixel
        // row of 4 bytes would be padded to 8 and the write would run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        log("Texture2DGL: texture %u cannot be read back (framebuffer incomplete)", texture);
    }
    // Restoring and deleting come before the completeness check's early return and before the
    // callback, so both outcomes release the temporary framebuffer and the callback sees the
    // caller's binding.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    if (!complete) {
        callback(nullptr, 0, 0);
        return;
    }

    if (flipImage) {
        std::vector<unsigned char> row(rowBytes);
        // GL returns the bottom row first, so rows are swapped from both ends towards the middle.
        // With height 3, rows 0 and 2 change places and row 1 stays. Height is at least 1 here, so
        // height - 1 cannot wrap.
        for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = pixels.data() + top * rowBytes;
            unsigned char* b = pixels.data() + bottom * rowBytes;
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
        }
    }
    callback(pixels.data(), width, height);
}

}  // namespace backend
}  // namespace engine
