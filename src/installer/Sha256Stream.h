#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "src/installer/Sha256Digest.h"

struct evp_md_ctx_st;

namespace engine::extension {

// A SHA-256 digest computed piece by piece, as the bytes come: the package
// download hashes its body while it arrives, so that the check after the
// download costs nothing more. One thread at a time.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // False once the digest could not be started or a piece failed: then
    // finish() gives none.
    bool add(const void* data, std::size_t size);
    // The digest of everything added; none after a failure. Ends the stream.
    std::optional<Sha256Digest> finish();
    // Bytes added so far.
    uint64_t size() const { return size_; }

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
    uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace engine::extension
