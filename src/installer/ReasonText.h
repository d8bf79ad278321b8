#pragma once

#include <string>

#include "engine/platform/FileError.h"

namespace engine::extension {

// Pieces of the installer's failure reasons, so that every message names
// paths and system errors the same way.

// A path or member name in double quotes.
inline std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The system's text for the last file or folder operation that failed on
// this thread.
inline std::string systemText() {
    return engine::FileError::last().text();
}

}  // namespace engine::extension
