#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace engine::extension {

// Pieces of the installer's failure reasons, so that every message names
// paths and system errors the same way.

// A path or member name in double quotes.
inline std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The system's text for the current errno.
inline std::string systemText() {
    return std::strerror(errno);
}

}  // namespace engine::extension
