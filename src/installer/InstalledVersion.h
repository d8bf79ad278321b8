#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/installer/Sha256Digest.h"

namespace engine::extension {

// What is installed in the folder, recorded at install: the manifest version
// (0: not installed from a manifest) and the package's digest. Kept in
// folder + ".lornfell-installed" as "version N\nsha256 HEX\n" (the sha256 line
// absent when there is no digest); the update check compares offered versions
// against it, so an older signed manifest can never be installed again.
struct InstalledVersion {
    uint64_t version = 0;
    std::optional<Sha256Digest> sha256;
};

// Reads folder + ".lornfell-installed"; absent, unreadable or malformed:
// version 0, no digest (and *why when given says which). folder ends with '/'.
InstalledVersion readInstalledVersion(const std::string& folder, std::string* why = nullptr);

// Writes it through a temporary file (".lornfell-installed.new") renamed into
// place, through the folder's handle, never following a link. False with *why.
bool writeInstalledVersion(const std::string& folder, const InstalledVersion& installed, std::string* why);

}  // namespace engine::extension
