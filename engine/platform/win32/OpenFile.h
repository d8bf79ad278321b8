#pragma once

#include <windows.h>

#include <string>

#include "engine/platform/FileHandle.h"

namespace engine {

// Opens a file in the way FileHandle's modes stand for: name below folder
// (through the native relative open), or, with a null folder, the path name
// (CreateFileW). A reparse point at the name is never followed and is
// refused (FileError::Kind::Link); Replace empties the file only once it is
// known to be a regular file. Records FileError::last() when it fails.
FileHandle openFileIn(HANDLE folder, const std::string& name, FileHandle::Mode mode, unsigned createMode);

}  // namespace engine
