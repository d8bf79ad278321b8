#pragma once

#include <string>

namespace engine {

// What the path itself names, without following a final symbolic link, for
// error texts: "a symbolic link", "a FIFO", "a folder", "a socket",
// "a device" or "a regular file"; empty when nothing is there (or the path
// cannot be examined).
std::string fileKindAt(const std::string& path);

}  // namespace engine
