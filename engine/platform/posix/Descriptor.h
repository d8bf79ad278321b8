#pragma once

#include "engine/platform/NativeHandle.h"

namespace engine {

// A NativeHandle on a POSIX system is a file descriptor; -1 is none on both.
inline int descriptorOf(NativeHandle handle) {
    return static_cast<int>(handle.value());
}

}  // namespace engine
