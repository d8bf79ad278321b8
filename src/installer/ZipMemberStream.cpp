/*
 * Turns one zip member at a time into plain bytes, fetching the archive by absolute offset.
 * locateArchive or locateLike first settles how far the recorded offsets are shifted, readRecord
 * fills a ZipMemberRecord, open uses it to find the data behind the local header, and read is then
 * called until it returns 0 or less. File content comes in through readAt, which can wait for a
 * file that is still growing. The sizes in the record limit what is fetched and handed out, and
 * the closing read call compares the CRC.
 */
#include "src/installer/ZipMemberStream.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "src/installer/ZipLayout.h"

namespace engine::extension {

using namespace zip;

// Names more methods than open can decode, so that a refusal can say what was met. The result is
// never null and can go straight into a message.
const char* zipMethodName(uint16_t method) {
    switch (method) {
        case 0:
            return "stored";
        case 1:
            return "shrunk";
        case 6:
            return "imploded";
        case 8:
            return "deflate";
        case 9:
            return "deflate64";
        case 12:
            return "bzip2";
        case 14:
            return "LZMA";
        case 93:
            return "zstd";
        case 95:
            return "xz";
        case 98:
            return "PPMd";
        case 99:
            return "AES encryption";
        default:
            return "unknown";
    }
}

ZipMemberStream::ZipMemberStream(const engine::FileHandle& archive, std::size_t inputSize)
    : archive_(archive), input_(inputSize) {}

ZipMemberStream::~ZipMemberStream() {
    if (inflateReady_) inflateEnd(&stream_);
}

// Loops because one file read may deliver less than asked: if 46 bytes are wanted and 30 come, the
// next round asks for 16 at offset + 30.
bool ZipMemberStream::readAt(uint64_t offset, void* out, std::size_t size) {
    // The whole range is awaited before the first byte is fetched, so an end of file in the loop
    // is not mistaken for a slow download. Without a callback the file is taken as complete.
    if (availability_ && !availability_(offset + size)) {
        error_ = "the archive's bytes up to offset " + std::to_string(offset + size) + " never arrived";
        readFailed_ = true;
        return false;
    }
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const std::int64_t n = archive_.readAt(bytes, size, offset);
        if (n < 0) {
            error_ = "cannot read the archive: " + engine::FileError::last().text();
            readFailed_ = true;
            return false;
        }
        // Running out of file counts as a damaged archive, so readFailed_ is not set here as it is
        // for the two failures above.
        if (n == 0) {
            error_ = "the archive ends before its recorded contents do";
            return false;
        }
        bytes += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reports damage rather than a refused read, hence the cleared readFailed_. Returning -1 lets read
// and finish pass the result straight on.
long ZipMemberStream::fail(std::string message) {
    error_ = std::move(message);
    readFailed_ = false;
    return -1;
}

bool ZipMemberStream::locateArchive(uint64_t commentLength) {
    engine::FileStatus info;
    if (!archive_.status(&info)) {
        error_ = "cannot read the archive: " + engine::FileError::last().text();
        readFailed_ = true;
        return false;
    }
    uint64_t size = info.size;
    // Compared before subtracting, since the unsigned difference below would wrap for a file that
    // is too short.
    if (size < kEndFixedSize + commentLength) {
        error_ = "the archive has no end record";
        return false;
    }
    uint64_t endOffset = size - kEndFixedSize - commentLength;
    unsigned char end[kEndFixedSize];
    if (!readAt(endOffset, end, sizeof end)) return false;
    if (le32(end) != kEndSignature) {
        error_ = "the archive has no end record where its comment says";
        return false;
    }
    uint64_t directorySize = le32(end + 12);
    uint64_t directoryOffset = le32(end + 16);
    // Zip64 archives record their directory in the zip64 end record; stubs in
    // front of those are not supported (nor made by any packer in use).
    if (directoryOffset == kPlaceholder32 || directorySize == kPlaceholder32) return true;
    // Zip64 records may be present even when the 32-bit fields hold real values. They lie between
    // the directory and the end record, so the subtraction below would count them as a stub;
    // returning here leaves bytesBefore_ as it was.
    if (endOffset >= kZip64LocatorSize) {
        unsigned char locator[4];
        if (!readAt(endOffset - kZip64LocatorSize, locator, sizeof locator)) return false;
        if (le32(locator) == kZip64LocatorSignature) return true;
    }
    if (directoryOffset + directorySize > endOffset) {
        error_ = "the archive's central directory overlaps its end record";
        return false;
    }
    // With the end record at 5000 and a directory of 300 bytes recorded at 4000, 700 bytes stand
    // in front. The check above keeps this from wrapping.
    bytesBefore_ = endOffset - directoryOffset - directorySize;
    return true;
}

bool ZipMemberStream::readRecord(uint64_t centralRecordOffset, ZipMemberRecord* record) {
    uint64_t at = centralRecordOffset + bytesBefore_;
    unsigned char central[kCentralFixedSize];
    if (!readAt(at, central, sizeof central)) return false;
    if (le32(central) != kCentralSignature) {
        error_ = "a central directory record of the archive is damaged";
        return false;
    }
    record->flags = le16(central + 8);
    record->method = le16(central + 10);
    record->crc = le32(central + 16);
    record->compressedSize = le32(central + 20);
    record->uncompressedSize = le32(central + 24);
    uint16_t nameLength = le16(central + 28);
    uint16_t extraLength = le16(central + 30);
    record->localOffset = le32(central + 42);

    // The zip64 record holds, in this order, only the fields whose 32-bit
    // form is the placeholder.
    std::vector<unsigned char> extra(extraLength);
    if (!readAt(at + kCentralFixedSize + nameLength, extra.data(), extra.size())) return false;
    // Each entry has a four-byte header, so pos advances even for an empty one and the loop ends.
    // A length that runs past the buffer is cut to its end.
    for (std::size_t pos = 0; pos + 4 <= extra.size();) {
        uint16_t id = le16(&extra[pos]);
        std::size_t length = le16(&extra[pos + 2]);
        std::size_t end = std::min(extra.size(), pos + 4 + length);
        if (id == kZip64ExtraId) {
            std::size_t field = pos + 4;
            for (uint64_t* value :
                 {&record->uncompressedSize, &record->compressedSize, &record->localOffset}) {
                // A skipped value takes no room in the entry, so field moves only past values that
                // were read. If just localOffset is a placeholder, its eight bytes come first.
                if (*value != kPlaceholder32) continue;
                if (field + 8 > end) {
                    error_ = "a zip64 field of the archive is damaged";
                    return false;
                }
                *value = le64(&extra[field]);
                field += 8;
            }
        }
        pos = end;
    }
    return true;
}

bool ZipMemberStream::open(const ZipMemberRecord& record) {
    finished_ = false;
    streamEnded_ = false;
    // Drops compressed bytes left from the previous member, which inflate would otherwise take as
    // the start of this one.
    stream_.avail_in = 0;
    error_.clear();
    if (record.encrypted() || !record.supportedMethod()) {
        error_ = "unsupported member";
        return false;
    }
    uint64_t localOffset = record.localOffset + bytesBefore_;
    unsigned char local[kLocalFixedSize];
    if (!readAt(localOffset, local, sizeof local)) return false;
    if (le32(local) != kLocalSignature) {
        error_ = "its local header is damaged";
        return false;
    }
    // The name and extra lengths must come from the local header, as they may differ from the
    // central ones. A header at 100 with lengths 8 and 20 puts the data at 158.
    dataOffset_ = localOffset + kLocalFixedSize + le16(local + 26) + le16(local + 28);
    compressedLeft_ = record.compressedSize;
    uncompressedLeft_ = record.uncompressedSize;
    expectedCrc_ = record.crc;
    crc_ = crc32(0, nullptr, 0);
    deflated_ = record.method == Z_DEFLATED;
    // Zip members hold raw deflate data without a zlib header or trailer, which the negative
    // window size selects.
    if (deflated_) {
        // One inflate state serves every member; resetting keeps its window.
        int status = inflateReady_ ? inflateReset(&stream_) : inflateInit2(&stream_, -MAX_WBITS);
        if (status != Z_OK) {
            error_ = "cannot start inflating";
            return false;
        }
        // Set only after success, so the destructor never ends a state that was not initialised.
        inflateReady_ = true;
    } else if (record.compressedSize != record.uncompressedSize) {
        // Stored data is read by the uncompressed count alone, so the two sizes have to agree.
        error_ = "it is stored with different compressed and uncompressed sizes";
        return false;
    }
    return true;
}

// Call only when inflate has used up its input, because the buffer is overwritten from its start.
bool ZipMemberStream::refillInput() {
    const auto chunk = static_cast<std::size_t>(std::min<uint64_t>(input_.size(), compressedLeft_));
    if (!readAt(dataOffset_, input_.data(), chunk)) return false;
    dataOffset_ += chunk;
    compressedLeft_ -= chunk;
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(chunk);
    return true;
}

// Once the recorded size has come out, the deflate stream must end there: a
// member that would inflate further is refused rather than cut short.
bool ZipMemberStream::deflateEndsHere() {
    // One byte of room is offered as a probe: inflate can go on to the end marker, and a filled
    // byte proves there is more data.
    unsigned char extraByte;
    for (;;) {
        stream_.next_out = &extraByte;
        stream_.avail_out = 1;
        if (stream_.avail_in == 0 && compressedLeft_ > 0 && !refillInput()) return false;
        int status = inflate(&stream_, Z_NO_FLUSH);
        // Tested before the status, since a single call can both write the byte and reach the end
        // of the stream.
        if (stream_.avail_out == 0) {
            error_ = "it inflates past its recorded size";
            return false;
        }
        if (status == Z_STREAM_END) return true;
        if (status != Z_OK || (stream_.avail_in == 0 && compressedLeft_ == 0)) {
            error_ = "its compressed data is damaged";
            return false;
        }
    }
}

// finished_ is set first, so later read calls repeat the outcome: 0 while error_ is empty,
// otherwise -1.
long ZipMemberStream::finish() {
    finished_ = true;
    if (deflated_ && !streamEnded_ && !deflateEndsHere()) return -1;
    if (crc_ != expectedCrc_) {
        char text[96];
        std::snprintf(text, sizeof text, "its CRC-32 is %08x, the archive records %08x", crc_, expectedCrc_);
        return fail(text);
    }
    return 0;
}

// Ask for at least one byte, because 0 is the answer for a complete member. An empty member goes
// to finish on the first call.
long ZipMemberStream::read(char* out, std::size_t size) {
    if (finished_) return error_.empty() ? 0 : -1;
    if (uncompressedLeft_ == 0) return finish();
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(size, uncompressedLeft_));
    // Keeps the count within zlib's uInt and a 32-bit long; a larger request just gets a shorter
    // answer.
    want = std::min<std::size_t>(want, 1u << 30);

    if (!deflated_) {
        if (!readAt(dataOffset_, out, want)) return -1;
        dataOffset_ += want;
    } else {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(want);
        while (stream_.avail_out > 0) {
            if (stream_.avail_in == 0) {
                if (compressedLeft_ == 0) return fail("its compressed data ends before the member does");
                if (!refillInput()) return -1;
            }
            int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                streamEnded_ = true;
                break;
            }
            if (status != Z_OK) return fail("its compressed data is damaged");
        }
        // The stream may end with room left: 1000 bytes wanted and 400 unfilled means 600 are
        // delivered. No bytes at all must be an error, as returning 0 would report a complete
        // member.
        want -= stream_.avail_out;
        if (want == 0) return fail("it inflates to less than its recorded size");
    }
    // The CRC grows with each piece and is compared only after the last, so callers hold
    // unverified bytes until read returns 0.
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(want));
    uncompressedLeft_ -= want;
    return static_cast<long>(want);
}

}  // namespace engine::extension
