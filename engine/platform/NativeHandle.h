#pragma once

#include <cstdint>

namespace engine {

// The system's own reference to an open file or folder, carried as a number:
// a descriptor on POSIX systems, a HANDLE on Windows. A value that owns
// nothing: FileHandle and FolderHandle own and close what they hold. -1 is
// no handle on both kinds of system.
class NativeHandle {
public:
    static constexpr std::intptr_t kNone = -1;

    constexpr NativeHandle() = default;
    // Implicit, so that a caller that opened a file or folder itself (a test,
    // another service) lends it to the file-system code as it is.
    constexpr NativeHandle(std::intptr_t value) : value_(value) {}

    constexpr std::intptr_t value() const { return value_; }
    constexpr bool valid() const { return value_ != kNone; }

private:
    std::intptr_t value_ = kNone;
};

}  // namespace engine
