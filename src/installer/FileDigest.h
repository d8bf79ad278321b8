#pragma once

#include <optional>
#include <string>

#include "src/installer/PackageSettings.h"

namespace engine::extension {

// SHA-256 of everything in an open file, read from offset 0 with pread (the
// descriptor's position is left alone). None when it cannot be read to its
// end; then *error (when given) says why, with the system's text.
std::optional<Sha256Digest> sha256OfDescriptor(int fd, std::string* error = nullptr);

// Lower-case hexadecimal form of a digest.
std::string hexDigest(const Sha256Digest& digest);

}  // namespace engine::extension
