/*
 * Turns decoded images or raw pixel buffers into a GPU texture and keeps the size, format and
 * filter state that goes with it. The image and single-buffer entry points funnel into
 * initFromMipmaps, which validates every level before it uploads any, converts uncompressed pixels
 * where asked, and only then records the new size and format. The backend texture is created once
 * in the constructor and reused by each upload; without it, uploads are refused. The antialiasing
 * flag is shared between the filter switches and the upload, so a filter chosen early still
 * applies to pixels loaded later. Default pixel format and content scale are process-wide.
 */
#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <atomic>

#include "engine/base/Log.h"
#include "engine/renderer/Configuration.h"
#include "engine/renderer/PixelConverter.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Texture2DBackend.h"

namespace engine {

namespace {

using backend::PixelFormat;
using backend::SamplerFilter;

// Process-wide settings. Written by the director on the main thread; atomics
// so that a reader on another thread (a test, a tool) is never a data race.
std::atomic<PixelFormat> gDefaultPixelFormat{PixelFormat::RGBA8888};
// Stays above zero because its one writer, setContentScaleFactor, drops other values;
// getContentSize relies on that when it divides.
std::atomic<float> gContentScaleFactor{1.0f};

// The result may point into filePath, so it is valid only while that string lives unchanged.
const char* nameOf(const std::string& filePath) {
    return filePath.empty() ? "texture data" : filePath.c_str();
}

// True when the configuration reports support for some compressed format.
bool anyCompressedFormatSupported() {
    Configuration* configuration = Configuration::instance();
    return configuration != nullptr && (configuration->hasPVRTC() || configuration->hasETC1() ||
                                        configuration->hasS3TC() || configuration->hasATITC());
}

// Bytes a level of w x h pixels occupies: whole 4 x 4 blocks for the S3TC
// formats (the only compressed ones in the table), packed pixels otherwise.
std::size_t bytesNeeded(PixelFormat format, int bytesPerPixel, int w, int h) {
    // Rounds each side up to whole blocks: 5 x 5 pixels take 2 x 2 = 4 blocks, so 32 bytes in DXT1
    // and 64 in DXT3 or DXT5. Even a 1 x 1 level costs one full block.
    std::size_t blocks = static_cast<std::size_t>((w + 3) / 4) * static_cast<std::size_t>((h + 3) / 4);
    switch (format) {
        case PixelFormat::S3TC_DXT1:
            return blocks * 8;
        case PixelFormat::S3TC_DXT3:
        case PixelFormat::S3TC_DXT5:
            return blocks * 16;
        default:
            // The casts come before the multiplication so the product is formed in size_t and not
            // in int.
            return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                   static_cast<std::size_t>(bytesPerPixel);
    }
}

}  // namespace

// The initial linear, clamped sampler agrees with antiAliased_ starting out true. If there is no
// device or it returns nothing, texture_ stays empty and the object is still usable: uploads
// return false and filter changes are merely remembered.
Texture2D::Texture2D() {
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::Texture2D;
    descriptor.samplerDescriptor = {SamplerFilter::Linear, SamplerFilter::Linear,
                                    backend::SamplerAddressMode::ClampToEdge,
                                    backend::SamplerAddressMode::ClampToEdge};
    backend::Device* device = backend::Device::instance();
    backend::TextureBackend* texture = device ? device->newTexture(descriptor) : nullptr;
    // Type 2D always gives a 2D texture.
    texture_ = RefPtr<backend::Texture2DBackend>::adopt(static_cast<backend::Texture2DBackend*>(texture));
    if (!texture_) log("Texture2D: no backend texture could be created");
}

// Defined here because the header only forward-declares the backend texture class, while releasing
// it needs the full type.
Texture2D::~Texture2D() = default;

bool Texture2D::initFromImage(Image* image) {
    return initFromImage(image, getDefaultPixelFormat());
}

bool Texture2D::initFromImage(Image* image, PixelFormat format) {
    if (image == nullptr) {
        log("Texture2D: no image to make a texture from");
        return false;
    }
    Configuration* configuration = Configuration::instance();
    int maxSize = configuration ? configuration->maxTextureSize() : 0;
    // 0: the device could not say; the upload itself will tell.
    if (maxSize > 0 && (image->getWidth() > maxSize || image->getHeight() > maxSize)) {
        log("%s: image of %d x %d pixels exceeds the maximum texture size %d x %d",
            nameOf(image->getFilePath()), image->getWidth(), image->getHeight(), maxSize, maxSize);
        return false;
    }
    // Stored before the upload so that messages logged by initFromMipmaps can name the file.
    filePath_ = image->getFilePath();
    PixelFormat imageFormat = image->getPixelFormat();
    // Making the two formats equal is what switches conversion off further down.
    if (format == PixelFormat::None || format == PixelFormat::Automatic) format = imageFormat;

    bool ok;
    // Tested before compression, so a compressed image with mipmaps also takes this path;
    // initFromMipmaps then ignores the requested format for it.
    if (image->getNumberOfMipmaps() > 1) {
        ok = initFromMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, format,
                             image->getWidth(), image->getHeight(), image->hasPremultipliedAlpha());
    } else if (image->isCompressed()) {
        // Passes the image's format twice, since compressed blocks are uploaded as they are.
        ok = initFromData(image->getData(), image->getDataLen(), imageFormat, imageFormat, image->getWidth(),
                          image->getHeight());
    } else {
        ok = initFromData(image->getData(), image->getDataLen(), imageFormat, format, image->getWidth(),
                          image->getHeight());
    }
    // initFromData reports its pixels as not premultiplied, so the image's own flag has to be put
    // back after the call.
    premultiplied_ = image->hasPremultipliedAlpha();
    return ok;
}

bool Texture2D::initFromData(const void* data, std::size_t length, PixelFormat imageFormat,
                             PixelFormat renderFormat, int width, int height) {
    Image::MipmapLevel level;
    // The cast only satisfies the level's non-const pointer type; the upload path reads through it
    // as const.
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    // A level's length is an int; larger buffers are capped (the size check below refuses them).
    level.length = static_cast<int>(std::min<std::size_t>(length, 0x7FFFFFFF));
    return initFromMipmaps(&level, 1, imageFormat, renderFormat, width, height, false);
}

bool Texture2D::initFromMipmaps(const Image::MipmapLevel* levels, int count, PixelFormat imageFormat,
                                PixelFormat renderFormat, int width, int height, bool premultiplied) {
    const char* name = nameOf(filePath_);
    if (levels == nullptr || count <= 0) {
        log("%s: no pixel data to upload", name);
        return false;
    }
    const PixelFormatInfo* imageInfo = findPixelFormatInfo(imageFormat);
    if (imageInfo == nullptr) {
        log("%s: pixel format %d cannot be made into a texture", name, static_cast<int>(imageFormat));
        return false;
    }
    if (imageInfo->compressed && !anyCompressedFormatSupported()) {
        log("%s: the GPU supports no compressed texture format", name);
        return false;
    }
    if (width <= 0 || height <= 0) {
        log("%s: texture of %d x %d pixels has nothing to show", name, width, height);
        return false;
    }
    if (!texture_) {
        log("%s: there is no backend texture to upload into", name);
        return false;
    }
    // The sampler choice and hasMipmaps_ below both use this capped count, so they describe the
    // levels really uploaded.
    count = std::min(count, Image::kMaxMipmaps);

    // The backend reads width x height pixels from each level: make sure
    // every level holds them before anything is uploaded.
    const int bytesPerPixel = pixel::bytesPerPixel(imageFormat);
    // Sides halve separately and stop at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1. Checking
    // all levels in a pass of its own means a short last level is refused before the first one
    // reaches the GPU.
    for (int i = 0, w = width, h = height; i < count; ++i, w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
        std::size_t needed = bytesNeeded(imageFormat, bytesPerPixel, w, h);
        // The negative test must precede the cast, which would turn a negative length into a huge
        // one that passes.
        if (levels[i].address == nullptr || levels[i].length < 0 ||
            static_cast<std::size_t>(levels[i].length) < needed) {
            log("%s: level %d holds %d bytes, fewer than its %d x %d pixels need", name, i, levels[i].length,
                w, h);
            return false;
        }
    }

    const bool antiAliased = antiAliased_;
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::Texture2D;
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.samplerDescriptor.magFilter = antiAliased ? SamplerFilter::Linear : SamplerFilter::Nearest;
    // A mipmap filter is chosen only when there is more than one level, because a texture sampled
    // through mipmaps it lacks is incomplete in OpenGL.
    if (count == 1)
        descriptor.samplerDescriptor.minFilter = antiAliased ? SamplerFilter::Linear : SamplerFilter::Nearest;
    else
        descriptor.samplerDescriptor.minFilter =
            antiAliased ? SamplerFilter::LinearMipmapNearest : SamplerFilter::NearestMipmapNearest;
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::ClampToEdge;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::ClampToEdge;

    PixelFormat format = imageFormat;
    int levelWidth = width, levelHeight = height;
    for (int i = 0; i < count; ++i) {
        const uint8_t* pixels = levels[i].address;
        std::size_t length = static_cast<std::size_t>(levels[i].length);
        // Declared per level and kept alive to the end of the iteration, because pixels may point
        // into it during the upload.
        Data converted;
        format = imageFormat;
        if (renderFormat != imageFormat && !imageInfo->compressed) {
            // Computed from the level's dimensions, not its stated length, so surplus bytes at the
            // end of a level are not converted.
            std::size_t levelBytes = static_cast<std::size_t>(levelWidth) * levelHeight * bytesPerPixel;
            // The converter returns the format it produced. If that is still imageFormat, the
            // original pixels are uploaded, so a pair it cannot convert does not fail the load.
            format = pixel::convert(pixels, levelBytes, imageFormat, renderFormat, &converted);
            if (format != imageFormat) {
                pixels = converted.getBytes();
                length = converted.getSize();
            }
        }
        descriptor.textureFormat = format;
        // Level 0 always applies the whole descriptor: size, format and the
        // sampler that matches this texture's filtering and mipmap count.
        if (i == 0 || texture_->getTextureFormat() != format) texture_->updateTextureDescriptor(descriptor);
        if (imageInfo->compressed)
            texture_->updateCompressedData(pixels, levelWidth, levelHeight, length, i);
        else
            texture_->updateData(pixels, levelWidth, levelHeight, i);
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }

    contentSize_ = Size(static_cast<float>(width), static_cast<float>(height));
    pixelsWide_ = width;
    pixelsHigh_ = height;
    // Records the format actually uploaded, which can differ from renderFormat when no conversion
    // took place.
    pixelFormat_ = format;
    premultiplied_ = premultiplied;
    hasMipmaps_ = count > 1;
    maxS_ = 1.0f;
    maxT_ = 1.0f;
    return true;
}

bool Texture2D::updateFromData(const void* data, int x, int y, int width, int height) {
    if (!texture_ || data == nullptr || width <= 0 || height <= 0) return false;
    // Subtracting on the right avoids overflow in x + width. For a texture 100 pixels wide and a
    // 30 pixel rectangle, x may be at most 70. Before a successful upload the stored size is 0 x
    // 0, so every rectangle is refused.
    if (x < 0 || y < 0 || x > pixelsWide_ - width || y > pixelsHigh_ - height) {
        log("%s: rectangle %d,%d %dx%d lies outside the %d x %d texture", nameOf(filePath_), x, y, width,
            height, pixelsWide_, pixelsHigh_);
        return false;
    }
    // No length is passed in, so the caller must guarantee that data covers the whole rectangle.
    texture_->updateSubData(x, y, width, height, 0, static_cast<const uint8_t*>(data));
    return true;
}

// Changes the filters alone; the address modes are given as DontCare because this call has no
// opinion on them.
void Texture2D::applySampler(SamplerFilter mag, SamplerFilter min) {
    if (!texture_) return;
    backend::SamplerDescriptor sampler;
    sampler.magFilter = mag;
    sampler.minFilter = min;
    sampler.sAddressMode = backend::SamplerAddressMode::DontCare;
    sampler.tAddressMode = backend::SamplerAddressMode::DontCare;
    texture_->updateSamplerDescriptor(sampler);
}

// The flag is set even without a backend texture, and initFromMipmaps reads it when building its
// sampler. The minification filter follows hasMipmaps_, matching the choice made at upload.
void Texture2D::useNearestFilter() {
    if (!antiAliased_) return;
    antiAliased_ = false;
    applySampler(SamplerFilter::Nearest,
                 hasMipmaps_ ? SamplerFilter::NearestMipmapNearest : SamplerFilter::Nearest);
}

void Texture2D::useLinearFilter() {
    if (antiAliased_) return;
    antiAliased_ = true;
    applySampler(SamplerFilter::Linear,
                 hasMipmaps_ ? SamplerFilter::LinearMipmapNearest : SamplerFilter::Linear);
}

// The reference is held in alphaTexture_, and null cannot be used to detach it. A later upload
// into this texture overwrites the premultiplied flag set here.
void Texture2D::setAlphaTexture(Texture2D* texture) {
    if (texture == nullptr) return;
    alphaTexture_ = texture;
    premultiplied_ = true;
}

bool Texture2D::hasAlphaTexture() const {
    return alphaTexture_ && alphaTexture_->getBackendTexture() != nullptr;
}

int Texture2D::getBitsPerPixel() const {
    if (pixelFormat_ == PixelFormat::Automatic || pixelFormat_ == PixelFormat::None) return 0;
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat_);
    // A format missing from the table also yields 0.
    return info ? info->bitsPerPixel : 0;
}

Size Texture2D::getContentSize() const {
    // Read once so both sides are divided by the same factor: 200 x 100 pixels at scale 2 give 100
    // x 50 points. The result is worked out per call, so a new scale also affects textures already
    // loaded.
    float scale = getContentScaleFactor();
    return Size(contentSize_.width / scale, contentSize_.height / scale);
}

void Texture2D::setNinePatchInsets(const Rect& insets) {
    // Having a rectangle at all is what hasNinePatchInfo reports, so even zero insets mark the
    // texture as a nine-patch.
    ninePatchInsets_ = std::make_unique<Rect>(insets);
}

backend::TextureBackend* Texture2D::getBackendTexture() const {
    return texture_.get();
}

void Texture2D::setDefaultPixelFormat(PixelFormat format) {
    // Read when initFromImage(image) is called, so textures already made keep their format.
    gDefaultPixelFormat = format;
}

PixelFormat Texture2D::getDefaultPixelFormat() {
    return gDefaultPixelFormat;
}

void Texture2D::setContentScaleFactor(float scale) {
    // A zero or negative scale would make every content size meaningless.
    if (scale > 0.0f) gContentScaleFactor = scale;
}

float Texture2D::getContentScaleFactor() {
    return gContentScaleFactor;
}

}  // namespace engine
