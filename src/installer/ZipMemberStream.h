#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace engine::extension {

// Streams the data of zip members straight from the archive file, one member
// at a time, given the position of the member's central-directory record (as
// the unzip library reports it while walking the directory).
//
// Why the package extraction reads member data itself rather than through the
// unzip library (minizip 1.1):
// - the library compares the 32-bit size and offset fields against
//   (unsigned long)-1 before reading a zip64 extra field, which on 64-bit Linux
//   never matches 0xFFFFFFFF, so members of zip64 archives are read from the
//   wrong place;
// - it feeds inflate 16 KiB of input per call, and zlib copies up to 32 KiB of
//   output into its window after every call: reading through large buffers
//   here inflates about a fifth faster.
// Offsets are taken as absolute: an archive with bytes in front of it (a
// self-extracting stub) fails to open here and is left to the library.
class ZipMemberStream {
public:
    // archiveFd stays owned by the caller. inputSize is the size of the
    // compressed-data buffer, allocated once for every member.
    ZipMemberStream(int archiveFd, std::size_t inputSize);
    ~ZipMemberStream();
    ZipMemberStream(const ZipMemberStream&) = delete;
    ZipMemberStream& operator=(const ZipMemberStream&) = delete;

    // Reads the central-directory record at its offset in the archive and
    // positions the stream at the member's data (ending any member before). False for a damaged record,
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
    bool inflateReady_ = false;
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
