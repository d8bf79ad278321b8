#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/installer/Sha256Digest.h"
#include "src/installer/StagedMember.h"

namespace engine::extension {

// What the work during a download left for the install that follows it: the
// digest of the body as it arrived and the members extracted into the
// staging folder from their local headers. The installer uses each only for
// the very file it was made from (same identity, same size), and the staged
// members only after the digest matched and the central directory agrees.
struct StreamedPackage {
    // The file the body went into (the temporary file, renamed since).
    uint64_t device = 0;
    uint64_t inode = 0;
    // Bytes hashed: the whole file when the download completed.
    uint64_t size = 0;
    // The SHA-256 of those bytes; none unless the download completed.
    std::optional<Sha256Digest> digest;
    // Every member up to the central directory is in the staging folder.
    bool staged = false;
    std::vector<StagedMember> members;
    // Why the staging is not complete, for the log.
    std::string unstagedReason;
};

}  // namespace engine::extension
