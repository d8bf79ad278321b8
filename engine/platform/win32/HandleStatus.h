#pragma once

#include <windows.h>

#include "engine/platform/FileStatus.h"

namespace engine {

// The portable form of what the system records about an open file or
// folder. Windows has no permission bits: the read-only attribute stands for
// a file nobody may write (0444, else 0644); folders report 0755, since the
// attribute means nothing for them. A reparse point is a link. The device is
// the volume's serial number and the inode the file index, which together
// tell two names of one file from two files. False with FileError::last()
// when the handle cannot be read.
bool statusOfHandle(HANDLE handle, FileStatus* status);

}  // namespace engine
