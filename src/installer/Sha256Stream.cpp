/*
 * Runs an OpenSSL SHA-256 context over pieces of data, with one failure flag that construction,
 * add and finish share and that is never cleared.
 */
#include "src/installer/Sha256Stream.h"

#include <openssl/evp.h>

namespace engine::extension {

void Sha256Stream::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
    // A null context short-circuits the test, so OpenSSL is not called with it.
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::add(const void* data, std::size_t size) {
    if (failed_) return false;
    // An empty piece skips OpenSSL, so its data pointer is never used.
    if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) failed_ = true;
    size_ += size;
    return !failed_;
}

std::optional<Sha256Digest> Sha256Stream::finish() {
    if (failed_) return std::nullopt;
    failed_ = true;  // a finished context takes no more pieces
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

}  // namespace engine::extension
