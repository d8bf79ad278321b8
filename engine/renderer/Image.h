#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Data.h"
#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/image/ImageFileType.h"

namespace engine {

// Pixels decoded from an image file or buffer, ready to become a texture.
// Recognises PNG, JPEG and WebP (decoded), TGA (decoded), PVR, ETC1, DDS and
// KTX (recognised, refused for now), each optionally wrapped in a Z-container
// or gzip. Rows are tightly packed, top row first.
//
// Threads: an Image may be made and decoded on a worker thread (the texture
// loader does so); it then belongs to that thread until handed over, as for
// every Ref. Decoding touches no shared state except the file service.
//
// Failures return false, log one line naming the file (or "image data") and
// the reason, and leave the image empty.
class Image : public Ref {
public:
    using FileType = ImageFileType;

    static constexpr int kMaxMipmaps = 16;

    // One mipmap level: where its bytes start and how many there are. The
    // addresses point into the image's own pixel buffer.
    struct MipmapLevel {
        unsigned char* address = nullptr;
        int length = 0;
    };

    Image();
    ~Image() override;

    // Resolves path through the search paths, stores the full path and decodes
    // the whole file. False when it cannot be found, read or decoded.
    bool initFromImageFile(const std::string& path);
    // The same for an already resolved full path (no lookup; the loader
    // thread's form).
    bool initFromImageFileAsync(const std::string& fullPath);
    // Decodes a complete file held in memory; the bytes are not kept.
    bool initFromImageData(const unsigned char* data, std::size_t length);
    // Copies width x height RGBA8888 pixels. False when a side is not
    // positive or length holds fewer than width x height x 4 bytes.
    bool initFromRawPixels(const unsigned char* data, std::size_t length, int width, int height,
                           int bitsPerComponent, bool premultiplied = false);

    unsigned char* getData() { return data_.getBytes(); }
    const unsigned char* getData() const { return data_.getBytes(); }
    std::size_t getDataLen() const { return data_.getSize(); }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    FileType getFileType() const { return fileType_; }
    backend::PixelFormat getPixelFormat() const { return pixelFormat_; }
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    const std::string& getFilePath() const { return filePath_; }
    int getNumberOfMipmaps() const { return numberOfMipmaps_; }
    const MipmapLevel* getMipmaps() const { return mipmaps_; }
    // Whether the pixel format is a compressed one (per the texture format table).
    bool isCompressed() const;

    // Whether version-2 PVR files carry premultiplied colours (a process-wide
    // setting the director reads from the configuration; false by default).
    // The PVR reader is the only user.
    static void setPVRImagesHavePremultipliedAlpha(bool premultiplied);
    static bool getPVRImagesHavePremultipliedAlpha();

private:
    // Decodes data; source names the image in log lines.
    bool decode(const unsigned char* data, std::size_t length, const std::string& source);
    bool readFile(const std::string& fullPath, const std::string& requested);
    void reset();

    Data data_;
    int width_ = 0;
    int height_ = 0;
    FileType fileType_ = FileType::Unknown;
    backend::PixelFormat pixelFormat_ = backend::PixelFormat::None;
    MipmapLevel mipmaps_[kMaxMipmaps];
    int numberOfMipmaps_ = 0;
    bool premultiplied_ = false;
    std::string filePath_;
};

}  // namespace engine
