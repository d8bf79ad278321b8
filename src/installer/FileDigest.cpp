/*
 * Hashes a file block by block through a streaming SHA-256, so the buffer stays at one block
 * whatever the file's size, and writes digests as hexadecimal text.
 */
#include "src/installer/FileDigest.h"

#include <vector>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "src/installer/Sha256Stream.h"

namespace engine::extension {

namespace {

// Large reads keep the hash, not the system calls, the bottleneck.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

std::optional<Sha256Digest> sha256OfFile(const engine::FileHandle& file, std::string* error) {
    auto failed = [error](const char* what) -> std::optional<Sha256Digest> {
        if (error) *error = what;
        return std::nullopt;
    };
    Sha256Stream digest;
    file.adviseSequential();
    std::vector<unsigned char> block(kBlockSize);
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t count = file.readAt(block.data(), block.size(), offset);
        // failed() copies the text within this statement, while the pointer from c_str() is still
        // valid.
        if (count < 0) return failed(engine::FileError::last().text().c_str());
        if (count == 0) break;
        // A read may bring less than a full block, so the offset advances by what came; only a
        // count of 0 ends the loop.
        offset += static_cast<std::uint64_t>(count);
        if (!digest.add(block.data(), static_cast<std::size_t>(count)))
            return failed("the SHA-256 digest failed");
    }
    std::optional<Sha256Digest> result = digest.finish();
    if (!result) return failed("the SHA-256 digest failed");
    return result;
}

std::string hexDigest(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // The high four bits come first: 0xa7 becomes "a7".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace engine::extension
