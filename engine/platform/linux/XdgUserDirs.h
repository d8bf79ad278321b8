#pragma once

#include <string>

namespace engine {

// Reads one entry of a user-dirs.dirs file (lines of the form
// XDG_DESKTOP_DIR="$HOME/Desktop"): the value of `key` with a leading $HOME
// replaced by `home`, or empty when the key is absent or its value is neither
// absolute nor relative to $HOME.
std::string xdgUserDir(const std::string& fileText, const std::string& key, const std::string& home);

}  // namespace engine
