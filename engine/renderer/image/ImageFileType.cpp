/*
 * Tells image containers apart by testing the signatures one after another; the first match wins.
 * Each test checks the length before it reads, but relies on detectImageFileType having refused
 * null data. When no test matches, the answer is Tga, which leaves the real validation to that
 * decoder. The names for log lines come from a separate switch over the same enumeration.
 */
#include "engine/renderer/image/ImageFileType.h"

#include <cstring>

namespace engine {

namespace {

// Bytes 0x01 0x02 give 0x0102, that is 258.
uint16_t bigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool isPng(const uint8_t* data, std::size_t length) {
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return length > 8 && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool isJpeg(const uint8_t* data, std::size_t length) {
    return length > 4 && data[0] == 0xFF && data[1] == 0xD8;
}

bool isWebp(const uint8_t* data, std::size_t length) {
    // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file, so they are skipped.
    // RIFF alone is not enough, as other formats such as WAV use it too.
    return length > 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool isPvr(const uint8_t* data, std::size_t length) {
    // This bound covers both tests below, the tag at bytes 44 to 47 included.
    if (length < 52) return false;
    // Version 2 keeps its tag at offset 44; version 3 starts with 0x03525650 (little-endian).
    if (std::memcmp(data + 44, "PVR!", 4) == 0) return true;
    uint32_t version3 = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                        (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    return version3 == 0x03525650u;
}

// "PKM 10", format 0 (ETC1 RGB, no mipmaps), then the padded and the real
// size; padding rounds up to whole 4 x 4 blocks, so it adds at most 3.
bool isEtc(const uint8_t* data, std::size_t length) {
    if (length < 16 || std::memcmp(data, "PKM 10", 6) != 0) return false;
    if (bigEndian16(data + 6) != 0) return false;
    int paddedWidth = bigEndian16(data + 8), paddedHeight = bigEndian16(data + 10);
    int width = bigEndian16(data + 12), height = bigEndian16(data + 14);
    // A real width of 98 padded to 100 passes with a difference of 2; a width of 96 padded to 100
    // fails, since 96 is already a multiple of 4.
    return paddedWidth >= width && paddedWidth - width <= 3 && paddedHeight >= height &&
           paddedHeight - height <= 3;
}

bool isDds(const uint8_t* data, std::size_t length) {
    return length >= 3 && std::memcmp(data, "DDS", 3) == 0;
}

bool isKtx(const uint8_t* data, std::size_t length) {
    // The first byte of a KTX identifier is not ASCII; the comparison starts after it and leaves
    // it unchecked.
    return length >= 4 && std::memcmp(data + 1, "KTX", 3) == 0;
}

}  // namespace

ImageFileType detectImageFileType(const uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0) return ImageFileType::Unknown;
    if (isPng(data, length)) return ImageFileType::Png;
    if (isJpeg(data, length)) return ImageFileType::Jpeg;
    if (isWebp(data, length)) return ImageFileType::Webp;
    if (isPvr(data, length)) return ImageFileType::Pvr;
    if (isEtc(data, length)) return ImageFileType::Etc;
    if (isDds(data, length)) return ImageFileType::S3tc;
    if (isKtx(data, length)) return ImageFileType::Atitc;
    return ImageFileType::Tga;
}

const char* imageFileTypeName(ImageFileType type) {
    switch (type) {
        case ImageFileType::Jpeg:
            return "JPEG";
        case ImageFileType::Png:
            return "PNG";
        case ImageFileType::Webp:
            return "WebP";
        case ImageFileType::Pvr:
            return "PVR";
        case ImageFileType::Etc:
            return "ETC1 (PKM)";
        case ImageFileType::S3tc:
            return "DDS";
        case ImageFileType::Atitc:
            return "KTX";
        case ImageFileType::Tga:
            return "TGA";
        // Leaves the switch for the shared return below, which also serves values outside the
        // enumeration. With no default case, compilers can warn about an enumerator that has no
        // name here.
        case ImageFileType::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace engine
