/*
 * Turns a file, a memory buffer or raw pixels into one owned pixel buffer with its size and
 * format. The file loaders read the bytes and pass them to decode(), as initFromImageData() does;
 * decode() strips a wrapper, detects the type from the bytes and calls the matching decoder. Raw
 * pixels skip that path and are copied after a size check. Both routes call reset() first, so a
 * failure leaves no earlier picture behind.
 */
#include "engine/renderer/Image.h"

#include <cstring>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/PixelFormatInfo.h"
#include "engine/renderer/image/DecodedImage.h"
#include "engine/renderer/image/GzipWrapper.h"
#include "engine/renderer/image/JpegDecoder.h"
#include "engine/renderer/image/PngDecoder.h"
#include "engine/renderer/image/TgaDecoder.h"
#include "engine/renderer/image/WebpDecoder.h"
#include "engine/renderer/image/ZContainer.h"

namespace engine {

namespace {

const char* const kMemorySource = "image data";

}  // namespace

Image::Image() = default;

Image::~Image() = default;

// Empties the picture but keeps filePath_, which the file loaders set before decoding and which
// names the image in later log lines.
void Image::reset() {
    data_.clear();
    width_ = 0;
    height_ = 0;
    fileType_ = FileType::Unknown;
    pixelFormat_ = backend::PixelFormat::None;
    for (MipmapLevel& level : mipmaps_) level = MipmapLevel();
    numberOfMipmaps_ = 0;
    premultiplied_ = false;
}

bool Image::initFromImageFile(const std::string& path) {
    FileUtils* files = FileUtils::instance();
    // Without a file service the path stays empty and is handled like a file that was not found.
    std::string fullPath = files ? files->resolvePath(path) : std::string();
    filePath_ = fullPath;
    if (fullPath.empty()) {
        reset();
        log("%s: image file not found", path.c_str());
        return false;
    }
    return readFile(fullPath, path);
}

bool Image::initFromImageFileAsync(const std::string& fullPath) {
    filePath_ = fullPath;
    return readFile(fullPath, fullPath);
}

// requested appears only in the read error below; decode() logs under the full path.
bool Image::readFile(const std::string& fullPath, const std::string& requested) {
    FileUtils* files = FileUtils::instance();
    Data contents = files ? files->readDataFile(fullPath) : Data();
    if (contents.isNull()) {
        reset();
        log("%s: image file cannot be read or is empty", requested.c_str());
        return false;
    }
    return decode(contents.getBytes(), contents.getSize(), fullPath);
}

bool Image::initFromImageData(const unsigned char* data, std::size_t length) {
    // A path kept from an earlier file load still serves as the log name here.
    return decode(data, length, filePath_.empty() ? std::string(kMemorySource) : filePath_);
}

bool Image::decode(const unsigned char* data, std::size_t length, const std::string& source) {
    // Clears the picture before data is read, so data must not point into this image's own pixels.
    reset();
    if (data == nullptr || length < 1) {
        log("%s: no image data", source.c_str());
        return false;
    }

    // A wrapper is inflated into a buffer of its own, freed when decoding ends.
    Data unwrapped;
    // One wrapper at most is removed: a gzip stream inside a Z-container goes on to type detection
    // still packed.
    if (image::isZContainer(data, length)) {
        if (!image::inflateZContainer(data, length, source, &unwrapped)) return false;
    } else if (image::isProtectedZContainer(data, length)) {
        log("%s: protected Z-containers are not supported (no key is set)", source.c_str());
        return false;
    } else if (image::isGzip(data, length)) {
        if (!image::inflateGzip(data, length, source, &unwrapped)) return false;
    }
    if (!unwrapped.isNull()) {
        // data now points into unwrapped, which therefore has to live until the decoder returns.
        data = unwrapped.getBytes();
        length = unwrapped.getSize();
    }

    FileType type = detectImageFileType(data, length);
    // Decoders fill this local result, and the members take it over only after success, so a
    // half-decoded picture never reaches them.
    image::DecodedImage decoded;
    bool ok = false;
    switch (type) {
        case FileType::Png:
            ok = image::decodePng(data, length, source, &decoded);
            break;
        case FileType::Jpeg:
            ok = image::decodeJpeg(data, length, source, &decoded);
            break;
        case FileType::Webp:
            ok = image::decodeWebp(data, length, source, &decoded);
            break;
        case FileType::Tga:
            ok = image::decodeTga(data, length, source, &decoded);
            break;
        case FileType::Pvr:
        case FileType::Etc:
        case FileType::S3tc:
        case FileType::Atitc:
            // Recognised so that callers learn what the file is, but the
            // engine has no reader for these containers yet.
            log("%s: %s images are not supported", source.c_str(), imageFileTypeName(type));
            break;
        case FileType::Unknown:
            log("%s: unknown image format", source.c_str());
            break;
    }
    if (!ok) return false;

    data_ = std::move(decoded.pixels);
    width_ = decoded.width;
    height_ = decoded.height;
    pixelFormat_ = decoded.format;
    premultiplied_ = decoded.premultiplied;
    fileType_ = type;
    return true;
}

// The bits per component are ignored: four bytes per pixel are assumed, and premultiplied is
// recorded as given, without converting the pixels.
bool Image::initFromRawPixels(const unsigned char* data, std::size_t length, int width, int height,
                              int /*bitsPerComponent*/, bool premultiplied) {
    reset();
    const std::string source = filePath_.empty() ? std::string(kMemorySource) : filePath_;
    std::size_t bytes = 0;
    if (data == nullptr || !image::checkedImageSize(width, height, 4, source, &bytes)) return false;
    // Extra bytes are allowed and ignored: 2 x 3 pixels need 2 x 3 x 4 = 24 bytes, so a length of
    // 30 passes and 24 are copied.
    if (length < bytes) {
        log("%s: %zu bytes of raw pixels cannot hold %d x %d RGBA pixels", source.c_str(), length, width,
            height);
        return false;
    }
    if (!image::allocatePixels(&data_, bytes, source)) return false;
    std::memcpy(data_.getBytes(), data, bytes);
    width_ = width;
    height_ = height;
    pixelFormat_ = backend::PixelFormat::RGBA8888;
    premultiplied_ = premultiplied;
    return true;
}

bool Image::isCompressed() const {
    // A format without a table entry counts as uncompressed.
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat_);
    return info != nullptr && info->compressed;
}

namespace {
// Written by the director at start-up, read by image decoding; main thread only.
bool pvrImagesHavePremultipliedAlpha = false;
}  // namespace

void Image::setPVRImagesHavePremultipliedAlpha(bool premultiplied) {
    pvrImagesHavePremultipliedAlpha = premultiplied;
}

bool Image::getPVRImagesHavePremultipliedAlpha() {
    return pvrImagesHavePremultipliedAlpha;
}

}  // namespace engine
