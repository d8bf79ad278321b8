#pragma once

#include <string>

#include "engine/platform/FileHandle.h"

namespace engine {

// openat(2) of a file relative to a folder descriptor (AT_FDCWD for a path)
// with the flags FileHandle's modes stand for; records FileError::last()
// when it fails.
FileHandle openFileAt(int folder, const std::string& name, FileHandle::Mode mode, unsigned createMode);

}  // namespace engine
