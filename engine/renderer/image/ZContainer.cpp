/*
 * Recognises two kinds of Z-container by their first four bytes and inflates the unprotected one.
 * Inflating reads the header, rejects unsupported or implausible values before allocating
 * anything, and then unpacks into a local buffer of the stated size. *out is replaced only when
 * the stream fills that buffer exactly, so a failure leaves it untouched.
 */
#include "engine/renderer/image/ZContainer.h"

#include <cstring>

#include <zlib.h>

#include "engine/base/Log.h"
#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr uint16_t kCompressionZlib = 0;
constexpr uint16_t kMaxVersion = 2;

uint16_t bigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t bigEndian32(const uint8_t* p) {
    // The casts come first because a byte of 128 or more shifted left by 24 would not fit a signed
    // int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

bool isZContainer(const uint8_t* data, std::size_t length) {
    // The length test precedes memcmp and also covers the header fields inflateZContainer reads.
    return data != nullptr && length >= kHeaderSize && std::memcmp(data, "CCZ!", 4) == 0;
}

bool isProtectedZContainer(const uint8_t* data, std::size_t length) {
    return data != nullptr && length >= kHeaderSize && std::memcmp(data, "CCZp", 4) == 0;
}

bool inflateZContainer(const uint8_t* data, std::size_t length, const std::string& source, Data* out) {
    // Call this only after isZContainer has returned true: the header is read, and kHeaderSize
    // subtracted from length, without another check.
    uint16_t compression = bigEndian16(data + 4);
    uint16_t version = bigEndian16(data + 6);
    uint32_t stated = bigEndian32(data + 12);
    if (compression != kCompressionZlib) {
        log("%s: Z-container compression type %u is not zlib", source.c_str(), compression);
        return false;
    }
    if (version > kMaxVersion) {
        log("%s: Z-container version %u is newer than %u", source.c_str(), version, kMaxVersion);
        return false;
    }
    if (stated == 0 || stated > kMaxImageBytes) {
        log("%s: Z-container states an uncompressed length of %u bytes", source.c_str(), stated);
        return false;
    }
    if (stated > maxInflatedSize(length - kHeaderSize)) {
        log("%s: Z-container states %u bytes, more than its %zu compressed bytes can hold", source.c_str(),
            stated, length - kHeaderSize);
        return false;
    }
    Data inflated;
    if (!inflated.resize(stated)) {
        log("%s: out of memory for %u bytes of Z-container contents", source.c_str(), stated);
        return false;
    }
    // Capacity on the way in, bytes actually written on the way out.
    uLongf produced = stated;
    int status = uncompress(inflated.getBytes(), &produced, data + kHeaderSize,
                            static_cast<uLong>(length - kHeaderSize));
    if (status != Z_OK) {
        // Z_BUF_ERROR: the stream is longer than stated, or cut short.
        log("%s: Z-container does not inflate (zlib status %d)", source.c_str(), status);
        return false;
    }
    // A stream shorter than stated still ends with Z_OK, so the count has to be compared too.
    if (produced != stated) {
        log("%s: Z-container states %u bytes but holds %lu", source.c_str(), stated,
            static_cast<unsigned long>(produced));
        return false;
    }
    *out = std::move(inflated);
    return true;
}

}  // namespace image
}  // namespace engine
