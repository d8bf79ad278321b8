/*
 * Recognises gzip data by its first two bytes and inflates one member into a buffer that grows as
 * needed. The first allocation comes from a size hint that is kept within what the input could
 * expand to and within kMaxImageBytes. Input and output are then tracked as two offsets, consumed
 * and produced, from which the zlib pointers are rebuilt each round. The caller's Data is assigned
 * at the very end, so a failure leaves it as it was.
 */
#include "engine/renderer/image/GzipWrapper.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

#include "engine/base/Log.h"
#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

namespace {

constexpr std::size_t kInitialGuess = 64 * 1024;

// The trailer's ISIZE (size modulo 2^32) is only a hint for the first
// allocation: the file may lie, and zlib checks it against the stream anyway.
std::size_t initialCapacity(const uint8_t* data, std::size_t length) {
    std::size_t hint = 0;
    // Ten header bytes and eight trailer bytes make 18, the least a gzip member can take; anything
    // shorter has no size field to read.
    if (length >= 18) {
        const uint8_t* t = data + length - 4;
        hint = static_cast<std::size_t>(t[0]) | (static_cast<std::size_t>(t[1]) << 8) |
               (static_cast<std::size_t>(t[2]) << 16) | (static_cast<std::size_t>(t[3]) << 24);
    }
    if (hint == 0) hint = std::max(kInitialGuess, length * 4);
    // For 20 input bytes without a hint, the 65536-byte guess drops to 20 x 1032 + 1024 = 21664.
    hint = std::min(hint, maxInflatedSize(length));
    return std::min(std::max<std::size_t>(hint, 1), kMaxImageBytes);
}

}  // namespace

bool isGzip(const uint8_t* data, std::size_t length) {
    return data != nullptr && length > 1 && data[0] == 0x1F && data[1] == 0x8B;
}

bool inflateGzip(const uint8_t* data, std::size_t length, const std::string& source, Data* out) {
    z_stream stream{};
    // 16 + MAX_WBITS: gzip header and trailer only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        log("%s: cannot start inflating gzip data", source.c_str());
        return false;
    }
    Data inflated;
    std::size_t capacity = initialCapacity(data, length);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    int status = Z_OK;
    bool ok = inflated.resize(capacity);
    if (!ok) log("%s: out of memory inflating gzip data", source.c_str());
    while (ok) {
        std::size_t consumedBefore = consumed, producedBefore = produced;
        // zlib counts in 32-bit units; feed it at most UINT_MAX bytes at a time.
        std::size_t inChunk = std::min<std::size_t>(length - consumed, UINT_MAX);
        std::size_t outChunk = std::min<std::size_t>(capacity - produced, UINT_MAX);
        // Both pointers are derived again from the offsets because resize may have moved the
        // output buffer.
        stream.next_in = const_cast<Bytef*>(data + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = inflated.getBytes() + produced;
        stream.avail_out = static_cast<uInt>(outChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        // The avail fields now hold what zlib left unused, so the difference is this round's
        // progress.
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR means no progress was possible, not corruption: the checks below decide
        // between more room and giving up.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            log("%s: gzip data is corrupt (%s)", source.c_str(), stream.msg ? stream.msg : "zlib error");
            ok = false;
            break;
        }
        if (produced < capacity) {
            // Output room left, yet no end: the input ran out (or zlib is stuck).
            if (consumed == length || (consumed == consumedBefore && produced == producedBefore)) {
                log("%s: gzip data is cut short", source.c_str());
                ok = false;
            }
            continue;
        }
        // The buffer is full at the limit and the stream has not ended, so doubling again is no
        // option.
        if (capacity == kMaxImageBytes) {
            log("%s: gzip data inflates to more than %zu bytes", source.c_str(), kMaxImageBytes);
            ok = false;
            break;
        }
        capacity = std::min(capacity * 2, kMaxImageBytes);
        if (!inflated.resize(capacity)) {
            log("%s: out of memory inflating gzip data", source.c_str());
            ok = false;
        }
    }
    inflateEnd(&stream);
    if (!ok) return false;
    // A well-formed member can hold zero bytes, which is no image, so it counts as a failure.
    if (produced == 0) {
        log("%s: gzip data is empty", source.c_str());
        return false;
    }
    inflated.resize(produced);
    *out = std::move(inflated);
    return true;
}

}  // namespace image
}  // namespace engine
