#include "engine/platform/FileHandle.h"

#include <utility>

// Ownership of the handle, the same on every system; opening, reading and
// writing live in the system's own half, and so does release(), which closes
// what is owned.
namespace engine {

FileHandle::~FileHandle() {
    release();
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle())), owned_(std::exchange(other.owned_, false)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, NativeHandle());
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

FileHandle FileHandle::adopt(NativeHandle handle) {
    return FileHandle(handle, true);
}

FileHandle FileHandle::borrow(NativeHandle handle) {
    return FileHandle(handle, false);
}

}  // namespace engine
