#pragma once

#include <optional>
#include <string>

#include "src/installer/PackageSettings.h"

namespace engine::extension {

// SHA-256 of a whole file, read in large blocks; none when the file cannot be
// read to its end, with the reason (strerror text) in *error when given.
std::optional<Sha256Digest> sha256OfFile(const std::string& path, std::string* error = nullptr);

}  // namespace engine::extension
