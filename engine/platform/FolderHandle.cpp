#include "engine/platform/FolderHandle.h"

#include <utility>

// Ownership of the handle, the same on every system; everything done with
// the folder lives in the system's own half, and so does release(), which
// closes what is owned.
namespace engine {

FolderHandle::~FolderHandle() {
    release();
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle())), owned_(std::exchange(other.owned_, false)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, NativeHandle());
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

}  // namespace engine
