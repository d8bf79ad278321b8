#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/platform/NativeHandle.h"

namespace engine {

// A NativeHandle on Windows carries a HANDLE; INVALID_HANDLE_VALUE is -1, so
// "no handle" is the same on both kinds of system.
inline HANDLE handleOf(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle.value());
}

inline NativeHandle nativeOf(HANDLE handle) {
    return NativeHandle(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace engine
