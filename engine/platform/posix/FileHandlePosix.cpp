// POSIX: descriptors opened with O_NOFOLLOW (and O_NONBLOCK where a FIFO
// could make the open wait), pread, write, ftruncate, fsync, fchmod.
#include "engine/platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/platform/FileError.h"
#include "engine/platform/posix/OpenFile.h"
#include "engine/platform/posix/StatConversion.h"

namespace engine {

namespace {

int descriptorOf(NativeHandle handle) {
    return static_cast<int>(handle.value());
}

int flagsFor(FileHandle::Mode mode) {
    switch (mode) {
        case FileHandle::Mode::Read:
            return O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        // O_EXCL fails with EEXIST on whatever already holds the name, even a dangling link, so no
        // FIFO can be opened here and O_NONBLOCK is not needed.
        case FileHandle::Mode::CreateNew:
            return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        case FileHandle::Mode::Replace:
            return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        case FileHandle::Mode::Append:
            return O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    }
    // Reached only by a value outside the enumerators; it gets the read flags, which neither
    // create nor change a file.
    return O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
}

}  // namespace

// A relative name is looked up from folder, which may be AT_FDCWD for the working directory.
// O_NOFOLLOW guards only the last part of the name; links in the folders before it are followed.
// createMode counts only when the file is created, and the umask is taken off it.
FileHandle openFileAt(int folder, const std::string& name, FileHandle::Mode mode, unsigned createMode) {
    const int flags = flagsFor(mode);
    const int fd = ::openat(folder, name.c_str(), flags, static_cast<mode_t>(createMode));
    if (fd < 0) {
        FileError::fail(errno);
        return FileHandle();
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO; writes to what
    // was opened block again, as writers expect.
    if ((flags & O_NONBLOCK) != 0 && (flags & O_WRONLY) != 0) ::fcntl(fd, F_SETFL, flags & O_APPEND);
    return FileHandle::adopt(fd);
}

// The result of closing is dropped here; a writer that must learn of a late write error calls
// close() instead.
void FileHandle::release() {
    if (owned_ && valid()) ::close(descriptorOf(handle_));
    handle_ = NativeHandle();
    owned_ = false;
}

FileHandle FileHandle::open(const std::string& path, Mode mode, unsigned createMode) {
    return openFileAt(AT_FDCWD, path, mode, createMode);
}

bool FileHandle::status(FileStatus* status) const {
    struct stat info;
    if (::fstat(descriptorOf(handle_), &info) != 0) return FileError::fail(errno);
    *status = statusFromStat(info);
    return true;
}

// May return fewer bytes than asked for, and 0 at the end of the file. The descriptor's own
// position is neither used nor moved.
std::int64_t FileHandle::readAt(void* out, std::size_t size, std::uint64_t offset) const {
    for (;;) {
        const ssize_t count = ::pread(descriptorOf(handle_), out, size, static_cast<off_t>(offset));
        if (count >= 0) return count;
        if (errno != EINTR) {
            FileError::fail(errno);
            return -1;
        }
    }
}

// A single call may take only part of the bytes, so the loop goes on behind them: of 10 bytes with
// 4 written, next moves by 4 and size drops to 6. After a failure the part already written stays
// in the file.
bool FileHandle::write(const void* bytes, std::size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(descriptorOf(handle_), next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return FileError::fail(errno);
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileHandle::truncate(std::uint64_t size) {
    return ::ftruncate(descriptorOf(handle_), static_cast<off_t>(size)) == 0 || FileError::fail(errno);
}

bool FileHandle::sync() {
    return ::fsync(descriptorOf(handle_)) == 0 || FileError::fail(errno);
}

bool FileHandle::setMode(unsigned mode) {
    return ::fchmod(descriptorOf(handle_), static_cast<mode_t>(mode)) == 0 || FileError::fail(errno);
}

void FileHandle::adviseSequential() const {
    ::posix_fadvise(descriptorOf(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// On success the stream owns the descriptor and fclose closes it, so the handle is emptied. On
// failure the handle keeps what it had.
std::FILE* FileHandle::releaseToStream(const char* mode) {
    // A borrowed descriptor is not ours to give away.
    std::FILE* stream = owned_ ? ::fdopen(descriptorOf(handle_), mode) : nullptr;
    if (!stream) {
        FileError::fail(owned_ ? errno : EBADF);
        return nullptr;
    }
    handle_ = NativeHandle();
    owned_ = false;
    return stream;
}

bool FileHandle::close() {
    // Both fields are cleared before the close, so a failed close is not tried again by release():
    // the number may by then belong to another open file. Borrowed and empty handles count as
    // closed.
    const bool owned = std::exchange(owned_, false);
    const NativeHandle handle = std::exchange(handle_, NativeHandle());
    if (!owned || !handle.valid()) return true;
    return ::close(descriptorOf(handle)) == 0 || FileError::fail(errno);
}

}  // namespace engine
