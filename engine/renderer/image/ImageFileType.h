#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Container format of an image file; the numbers are stored in Image and are
// part of the engine's interface.
enum class ImageFileType : int32_t {
    Jpeg = 0,
    Png = 1,
    Webp = 2,
    Pvr = 3,
    Etc = 4,
    S3tc = 5,   // DDS
    Atitc = 6,  // KTX
    Tga = 7,
    Unknown = 9,
};

// Recognises a (possibly already unwrapped) image file by its leading bytes.
// Anything without a known signature is reported as Tga: that format has no
// signature, so its decoder is the one that validates the header.
ImageFileType detectImageFileType(const uint8_t* data, std::size_t length);

// Human-readable name of a file type for log lines.
const char* imageFileTypeName(ImageFileType type);

}  // namespace engine
