#include "src/installer/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace engine::extension {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Large reads keep the hash, not the system calls, the bottleneck.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

std::optional<Sha256Digest> sha256OfDescriptor(int fd, std::string* error) {
    auto failed = [error](const char* what) -> std::optional<Sha256Digest> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return failed("cannot start a SHA-256 digest");
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> block(kBlockSize);
    off_t offset = 0;
    for (;;) {
        ssize_t count = ::pread(fd, block.data(), block.size(), offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failed(std::strerror(errno));
        if (count == 0) break;
        offset += count;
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
