#pragma once

#include <string>

namespace engine {

// What the path itself names, without following a reparse point at it, for
// error texts: "a symbolic link" (any reparse point: a symbolic link, a
// junction), "a FIFO" (a pipe), "a folder", "a device" or "a regular file";
// empty when nothing is there (or the path cannot be examined).
std::string fileKindAt(const std::string& path);

}  // namespace engine
