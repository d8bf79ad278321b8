// POSIX: O_APPEND writes, rename(2) for rotation, fstat/lstat to notice a
// rotation done by another process.
#include "engine/platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/platform/FileError.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/posix/Descriptor.h"
#include "engine/platform/posix/FileKind.h"

namespace engine {

namespace {

// Creates every missing folder above the file, owner-only. Folders that exist
// keep their permissions.
bool makeParentFolders(const std::string& path, std::string& error) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string failedAt;
    if (FolderHandle::makeFolders(path.substr(0, slash), 0700, &failedAt)) return true;
    error = "cannot create " + failedAt + ": " + FileError::last().text();
    return false;
}

// What sits at a path that is not a regular file, for the error text.
std::string describeNonRegular(const std::string& path) {
    std::string kind = fileKindAt(path);
    if (kind.empty() || kind == "a regular file") return path + " cannot be opened as a regular file";
    return path + " is " + kind + ", not a regular file";
}

}  // namespace

LogFile::~LogFile() {
    if (handle_.valid()) ::close(descriptorOf(handle_));
}

bool LogFile::open(const std::string& path, std::size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_.valid()) ::close(descriptorOf(handle_));
    handle_ = -1;
    path_ = path;
    limit_ = limit;
    error_.clear();
    if (!makeParentFolders(path, error_)) return false;
    return openLocked();
}

bool LogFile::openLocked() {
    // O_NONBLOCK: opening a FIFO without a reader would otherwise wait for
    // one; with a reader it opens and is refused below.
    handle_ =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (!handle_.valid()) {
        const int failure = errno;
        error_ = failure == ELOOP || failure == ENXIO || failure == EISDIR
                     ? describeNonRegular(path_)
                     : "cannot open " + path_ + ": " + std::strerror(failure);
        return false;
    }
    struct stat info;
    if (::fstat(descriptorOf(handle_), &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = describeNonRegular(path_);
        ::close(descriptorOf(handle_));
        handle_ = -1;
        return false;
    }
    return true;
}

bool LogFile::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle_.valid();
}

std::string LogFile::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

std::string LogFile::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool LogFile::followRotationLocked(std::int64_t* size) {
    // Another process may have rotated the file: our descriptor then writes
    // to "<path>.1", or to a file without a name when it rotated twice.
    // Whatever else the name comes to hold (a FIFO, a file put there by hand)
    // is no reason to leave our file.
    struct stat open, named;
    if (::fstat(descriptorOf(handle_), &open) != 0) {
        error_ = "cannot read the size of " + path_ + ": " + std::strerror(errno);
        return false;
    }
    auto isOurs = [&open](const std::string& name, struct stat* info) {
        return ::lstat(name.c_str(), info) == 0 && info->st_dev == open.st_dev && info->st_ino == open.st_ino;
    };
    const bool rotated = open.st_nlink == 0 || (!isOurs(path_, &named) && isOurs(path_ + ".1", &named));
    if (rotated) {
        ::close(descriptorOf(handle_));
        handle_ = -1;
        if (!openLocked()) return false;
        if (::fstat(descriptorOf(handle_), &open) != 0) {
            error_ = "cannot read the size of " + path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    *size = static_cast<std::int64_t>(open.st_size);
    return true;
}

bool LogFile::rotateLocked() {
    // Only our own file is renamed; when the name holds another one by now,
    // that one simply becomes the file we write to.
    struct stat open, named;
    const bool ours = ::fstat(descriptorOf(handle_), &open) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
                      named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    std::string previous = path_ + ".1";
    if (ours && ::rename(path_.c_str(), previous.c_str()) != 0) {
        error_ = "cannot rename " + path_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(descriptorOf(handle_));
    handle_ = -1;
    return openLocked();
}

bool LogFile::write(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handle_.valid()) return false;
    std::int64_t fileSize = 0;
    if (!followRotationLocked(&fileSize)) return false;
    std::size_t size = static_cast<std::size_t>(fileSize);
    if (size > 0 && size + length > limit_ && !rotateLocked()) return false;
    while (length > 0) {
        ssize_t written = ::write(descriptorOf(handle_), text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace engine
