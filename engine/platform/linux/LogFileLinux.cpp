// Linux: O_APPEND writes, rename(2) for rotation, fstat/stat to notice a
// rotation done by another process.
#include "engine/platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

// Creates every missing folder above the file, owner-only. Folders that exist
// keep their permissions.
bool makeParentFolders(const std::string& path, std::string& error) {
    // The search starts at 1 to skip the root slash. "/a/b/game.log" creates "/a" and then "/a/b";
    // the last part is the file and is left to open().
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + prefix + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

// May be called again to switch files: the previous descriptor is closed first, and a failure
// leaves the log closed with the reason in error_.
bool LogFile::open(const std::string& path, std::size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_ = path;
    limit_ = limit;
    error_.clear();
    if (!makeParentFolders(path, error_)) return false;
    return openLocked();
}

// The caller holds mutex_ and has no descriptor open, since fd_ is overwritten. O_APPEND puts each
// write at the current end even when several processes share the file, and O_NOFOLLOW refuses a
// link as the last path component.
bool LogFile::openLocked() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // Size limits and renaming only make sense for a regular file, so a device or pipe under this
    // name is turned down.
    struct stat info;
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = path_ + " is not a regular file";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool LogFile::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

std::string LogFile::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

std::string LogFile::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// Needs mutex_ held and fd_ open. On success fd_ is the file currently bearing the name and *size
// is its length.
bool LogFile::followRotationLocked(std::int64_t* size) {
    // Another process may have renamed the file away: its name then points at
    // a different file (or none), and our descriptor at the previous one.
    struct stat open, named;
    if (::fstat(fd_, &open) != 0) return false;
    // Device and inode together identify a file; comparing names would not reveal the rename.
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        ::close(fd_);
        fd_ = -1;
        if (!openLocked()) return false;
        if (::fstat(fd_, &open) != 0) {
            error_ = "cannot read the size of " + path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    *size = static_cast<std::int64_t>(open.st_size);
    return true;
}

// One previous file is kept, since the rename replaces an older ".1". The descriptor still refers
// to the renamed file, so it must be closed and the name opened afresh.
bool LogFile::rotateLocked() {
    std::string previous = path_ + ".1";
    if (::rename(path_.c_str(), previous.c_str()) != 0) {
        error_ = "cannot rename " + path_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    return openLocked();
}

bool LogFile::write(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    std::int64_t fileSize = 0;
    if (!followRotationLocked(&fileSize)) return false;
    std::size_t size = static_cast<std::size_t>(fileSize);
    // With a limit of 1000, 900 bytes plus 100 still fit, while 900 plus 200 rotate first. An
    // empty file is not rotated, so a text longer than the limit is still written whole.
    if (size > 0 && size + length > limit_ && !rotateLocked()) return false;
    // write(2) may take only part of the text, so the loop carries on from where it stopped.
    while (length > 0) {
        ssize_t written = ::write(fd_, text, length);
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
