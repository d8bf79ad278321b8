#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

namespace engine {
class FileHandle;
}  // namespace engine

namespace engine::extension {

// What the central directory records about one member, zip64 fields resolved.
struct ZipMemberRecord {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localOffset = 0;

    bool encrypted() const { return (flags & 1) != 0; }
    bool supportedMethod() const { return method == 0 || method == Z_DEFLATED; }
};

// Name of a zip compression method for messages ("bzip2", "LZMA", ...).
const char* zipMethodName(uint16_t method);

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
// - it hands out the raw bytes of members whose method it cannot decode
//   (bzip2) with no CRC check at all;
// - it feeds inflate 16 KiB of input per call, and zlib copies up to 32 KiB of
//   output into its window after every call: reading through large buffers
//   here inflates about a fifth faster.
//
// Every failure leaves a message in error(): what is wrong with which part of
// the archive, with the system's text for read errors.
class ZipMemberStream {
public:
    // archive stays the caller's and must outlive the stream. inputSize is
    // the size of the compressed-data buffer, allocated once for every member.
    ZipMemberStream(const engine::FileHandle& archive, std::size_t inputSize);
    ~ZipMemberStream();
    ZipMemberStream(const ZipMemberStream&) = delete;
    ZipMemberStream& operator=(const ZipMemberStream&) = delete;

    // For an archive that is still being written (a download in progress):
    // asked before every read with the offset the read ends at, it returns
    // once the file holds everything before it, or false when those bytes
    // will never come; the read then fails with that said.
    using Availability = std::function<bool(uint64_t end)>;
    void awaitBytesWith(Availability availability) { availability_ = std::move(availability); }

    // Finds how many bytes stand in front of the archive (a self-extracting
    // stub): the end record lies commentLength + 22 bytes before the end of
    // the file, and the central directory it describes ends right in front of
    // it. Every recorded offset is moved by that amount from then on.
    bool locateArchive(uint64_t commentLength);
    // Takes what another stream on the same archive found by locateArchive.
    void locateLike(const ZipMemberStream& located) { bytesBefore_ = located.bytesBefore_; }
    // Reads the central-directory record at its recorded offset.
    bool readRecord(uint64_t centralRecordOffset, ZipMemberRecord* record);
    // Positions the stream at the member's data (ending any member before).
    // False for a damaged local header, an encrypted member or a compression
    // method other than stored or deflated.
    bool open(const ZipMemberRecord& record);
    // Bytes of member data (> 0), 0 once the whole member has been read and
    // its size and CRC matched, < 0 for damaged data or a read error. Never
    // more than the recorded size: data that goes on past it is damage.
    long read(char* out, std::size_t size);

    const std::string& error() const { return error_; }
    // Whether the last failure was the system refusing a read (the archive
    // may be fine), not damage in the archive.
    bool readFailed() const { return readFailed_; }

private:
    bool readAt(uint64_t offset, void* out, std::size_t size);
    long fail(std::string message);
    long finish();
    bool deflateEndsHere();
    // Reads the next stretch of compressed data (at most the input buffer,
    // never past the member) and hands it to inflate. False on a read error.
    bool refillInput();

    const engine::FileHandle& archive_;
    Availability availability_;
    uint64_t bytesBefore_ = 0;
    bool deflated_ = false;
    bool inflateReady_ = false;
    bool streamEnded_ = false;
    z_stream stream_{};
    std::vector<unsigned char> input_;
    uint64_t dataOffset_ = 0;
    uint64_t compressedLeft_ = 0;
    uint64_t uncompressedLeft_ = 0;
    uint32_t expectedCrc_ = 0;
    uint32_t crc_ = 0;
    bool finished_ = false;
    bool readFailed_ = false;
    std::string error_;
};

}  // namespace engine::extension
