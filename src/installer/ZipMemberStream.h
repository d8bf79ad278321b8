#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace engine::extension {

// Streams the data of one zip member straight from the archive file, for the
// members whose sizes or local-header offset are kept in a zip64 extra field.
//
// Why this exists: the system's unzip library (minizip 1.1) compares the
// 32-bit size and offset fields against (unsigned long)-1 before reading the
// zip64 extra field, which on 64-bit Linux is never equal to 0xFFFFFFFF, so
// it keeps the 0xFFFFFFFF placeholders and then reads such members from the
// wrong place. The library still walks the central directory correctly; this
// class only takes over reading the member itself.
class ZipMemberStream {
public:
    // archiveFd stays owned by the caller.
    explicit ZipMemberStream(int archiveFd);
    ~ZipMemberStream();
    ZipMemberStream(const ZipMemberStream&) = delete;
    ZipMemberStream& operator=(const ZipMemberStream&) = delete;

    // True when a central-directory extra field holds a zip64 record.
    static bool hasZip64Record(const char* extra, std::size_t size);

    // Reads the central-directory record at its offset in the archive and
    // positions the stream at the member's data. False for a damaged record,
    // an encrypted member or a compression method other than stored or
    // deflated.
    bool open(uint64_t centralRecordOffset);
    // Bytes of member data (> 0), 0 once the whole member has been read and
    // its size and CRC matched, < 0 for damaged data or a read error.
    long read(char* out, std::size_t size);

private:
    bool readAt(uint64_t offset, void* out, std::size_t size);
    long finish();

    int fd_;
    bool deflated_ = false;
    bool streamOpen_ = false;
    z_stream stream_{};
    std::vector<unsigned char> input_;
    uint64_t dataOffset_ = 0;
    uint64_t compressedLeft_ = 0;
    uint64_t uncompressedLeft_ = 0;
    uint32_t expectedCrc_ = 0;
    uint32_t crc_ = 0;
    bool finished_ = false;
};

}  // namespace engine::extension
