#pragma once

#include <cstddef>
#include <cstdint>

// The zip format's fixed records, as the member streams read them from the
// archive's bytes: signatures, sizes of the fixed parts, and little-endian
// fields.
namespace engine::extension::zip {

constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kCentralFixedSize = 46;
constexpr std::size_t kLocalFixedSize = 30;
constexpr std::size_t kEndFixedSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr uint16_t kZip64ExtraId = 0x0001;
// A 32-bit size or offset whose value is in the zip64 extra field.
constexpr uint32_t kPlaceholder32 = 0xFFFFFFFF;

inline uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const unsigned char* p) {
    return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
inline uint64_t le64(const unsigned char* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

}  // namespace engine::extension::zip
