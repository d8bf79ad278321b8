#include "src/installer/FileDigest.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"

namespace engine::extension {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Large reads keep the hash, not the system calls, the bottleneck.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

std::optional<Sha256Digest> sha256OfFile(const engine::FileHandle& file, std::string* error) {
    auto failed = [error](const char* what) -> std::optional<Sha256Digest> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return failed("cannot start a SHA-256 digest");
    }
    file.adviseSequential();
    std::vector<unsigned char> block(kBlockSize);
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t count = file.readAt(block.data(), block.size(), offset);
        if (count < 0) return failed(engine::FileError::last().text().c_str());
        if (count == 0) break;
        offset += static_cast<std::uint64_t>(count);
        if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) != 1) {
            return failed("the SHA-256 digest failed");
        }
    }
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return failed("the SHA-256 digest failed");
    }
    return digest;
}

std::string hexDigest(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace engine::extension
