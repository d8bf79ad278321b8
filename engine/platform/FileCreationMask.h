#pragma once

namespace engine {

// The permission bits this process takes away from what it creates (the
// umask on POSIX systems), read without changing it, so that other threads
// never see a mask of 0 meanwhile. 0 where the system has no such mask.
unsigned fileCreationMask();

}  // namespace engine
