#include "src/installer/ZipMemberStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace engine::extension {

namespace {

constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kCentralFixedSize = 46;
constexpr std::size_t kLocalFixedSize = 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kPlaceholder32 = 0xFFFFFFFF;

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
uint64_t le64(const unsigned char* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

}  // namespace

ZipMemberStream::ZipMemberStream(int archiveFd, std::size_t inputSize) : fd_(archiveFd), input_(inputSize) {}

ZipMemberStream::~ZipMemberStream() {
    if (inflateReady_) inflateEnd(&stream_);
}

bool ZipMemberStream::readAt(uint64_t offset, void* out, std::size_t size) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        ssize_t n = pread(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ZipMemberStream::open(uint64_t centralRecordOffset) {
    finished_ = false;
    stream_.avail_in = 0;
    unsigned char central[kCentralFixedSize];
    if (!readAt(centralRecordOffset, central, sizeof central) || le32(central) != kCentralSignature)
        return false;
    uint16_t flags = le16(central + 8);
    uint16_t method = le16(central + 10);
    expectedCrc_ = le32(central + 16);
    uint64_t compressed = le32(central + 20);
    uint64_t uncompressed = le32(central + 24);
    uint16_t nameLength = le16(central + 28);
    uint16_t extraLength = le16(central + 30);
    uint64_t localOffset = le32(central + 42);
    if ((flags & 1) != 0 || (method != 0 && method != Z_DEFLATED)) return false;

    // The zip64 record holds, in this order, only the fields whose 32-bit
    // form is the placeholder.
    std::vector<unsigned char> extra(extraLength);
    if (!readAt(centralRecordOffset + kCentralFixedSize + nameLength, extra.data(), extra.size()))
        return false;
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        uint16_t id = le16(&extra[at]);
        std::size_t length = le16(&extra[at + 2]);
        std::size_t end = std::min(extra.size(), at + 4 + length);
        if (id == kZip64ExtraId) {
            std::size_t field = at + 4;
            for (uint64_t* value : {&uncompressed, &compressed, &localOffset}) {
                if (*value != kPlaceholder32) continue;
                if (field + 8 > end) return false;
                *value = le64(&extra[field]);
                field += 8;
            }
        }
        at = end;
    }

    unsigned char local[kLocalFixedSize];
    if (!readAt(localOffset, local, sizeof local) || le32(local) != kLocalSignature) return false;
    dataOffset_ = localOffset + kLocalFixedSize + le16(local + 26) + le16(local + 28);
    compressedLeft_ = compressed;
    uncompressedLeft_ = uncompressed;
    crc_ = crc32(0, nullptr, 0);
    deflated_ = method == Z_DEFLATED;
    if (deflated_) {
        // One inflate state serves every member; resetting keeps its window.
        int status = inflateReady_ ? inflateReset(&stream_) : inflateInit2(&stream_, -MAX_WBITS);
        if (status != Z_OK) return false;
        inflateReady_ = true;
    } else if (compressed != uncompressed) {
        return false;
    }
    return true;
}

long ZipMemberStream::finish() {
    finished_ = true;
    return uncompressedLeft_ == 0 && crc_ == expectedCrc_ ? 0 : -1;
}

long ZipMemberStream::read(char* out, std::size_t size) {
    if (finished_) return 0;
    if (uncompressedLeft_ == 0) return finish();
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(size, uncompressedLeft_));
    want = std::min<std::size_t>(want, 1u << 30);

    if (!deflated_) {
        if (!readAt(dataOffset_, out, want)) return -1;
        dataOffset_ += want;
    } else {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(want);
        while (stream_.avail_out > 0) {
            if (stream_.avail_in == 0) {
                std::size_t chunk =
                    static_cast<std::size_t>(std::min<uint64_t>(input_.size(), compressedLeft_));
                if (chunk == 0) return -1;  // data ends before the member does
                if (!readAt(dataOffset_, input_.data(), chunk)) return -1;
                dataOffset_ += chunk;
                compressedLeft_ -= chunk;
                stream_.next_in = input_.data();
                stream_.avail_in = static_cast<uInt>(chunk);
            }
            int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) break;
            if (status != Z_OK) return -1;
        }
        want -= stream_.avail_out;
        if (want == 0) return -1;  // the stream ended early
    }
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(want));
    uncompressedLeft_ -= want;
    return static_cast<long>(want);
}

}  // namespace engine::extension
