#pragma once

#include <array>
#include <cstdint>

namespace engine::extension {

// A SHA-256 digest, as computed by FileDigest and published with a package.
using Sha256Digest = std::array<uint8_t, 32>;

}  // namespace engine::extension
