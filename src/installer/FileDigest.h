#pragma once

#include <optional>
#include <string>

#include "src/installer/Sha256Digest.h"

namespace engine {
class FileHandle;
}  // namespace engine

namespace engine::extension {

// SHA-256 of everything in an open file, read from offset 0 by position (the
// file's own position is left alone). None when it cannot be read to its
// end; then *error (when given) says why, with the system's text.
std::optional<Sha256Digest> sha256OfFile(const engine::FileHandle& file, std::string* error = nullptr);

// Lower-case hexadecimal form of a digest.
std::string hexDigest(const Sha256Digest& digest);

}  // namespace engine::extension
