// POSIX: folder descriptors (O_DIRECTORY | O_NOFOLLOW) and the *at calls
// relative to them.
#include "engine/platform/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/platform/posix/OpenFile.h"
#include "engine/platform/posix/StatConversion.h"

namespace engine {

namespace {

int descriptorOf(NativeHandle handle) {
    return static_cast<int>(handle.value());
}

int openFolderAt(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes parent/name and what is below it; trail holds the names from the
// entry removeTree was asked for down to this one.
bool removeEntry(int parent, const std::string& name, std::vector<std::string>* trail,
                 FolderHandle::RemovalFailure* failure) {
    using Step = FolderHandle::RemovalFailure::Step;
    // The name is taken off again only on success. When c in a/b/c fails, the trail still holds a,
    // b, c and is copied into the failure as it stands.
    trail->push_back(name);
    // The default argument is evaluated at each call, so it reads the errno of the call that just
    // failed. Failures of openFolder and list pass FileError::last(), which they have already
    // recorded.
    auto fail = [&](Step step, FileError error = FileError::fromSystem(errno)) {
        FileError::setLast(error);
        if (failure) *failure = {step, *trail, error};
        return false;
    };
    struct stat info;
    // A link is examined as itself, so it is unlinked below and the folder it points to is never
    // entered.
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that is already gone counts as removed, so removeTree succeeds on a missing
        // name.
        if (errno != ENOENT) return fail(Step::Inspect);
        trail->pop_back();
        return true;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (folder) {
        // Opened without following links: a folder swapped for a link since the check above makes
        // this fail instead of leading elsewhere. The handle stays open while the children go,
        // which costs one descriptor per level of depth.
        const FolderHandle handle = FolderHandle::borrow(parent).openFolder(name);
        if (!handle.valid()) return fail(Step::Open, FileError::last());
        const int fd = descriptorOf(handle.native());
        // Its entries can only be removed while the owner may write to it.
        if ((info.st_mode & 0700) != 0700 && ::fchmod(fd, 0700) != 0) return fail(Step::OpenUp);
        // All names are collected before the first removal, because deleting entries during a
        // readdir pass can disturb what it returns.
        std::vector<std::string> names;
        if (!handle.list(&names)) return fail(Step::Read, FileError::last());
        for (const std::string& child : names) {
            if (!removeEntry(fd, child, trail, failure)) return false;
        }
    }
    if (::unlinkat(parent, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) return fail(Step::Remove);
    trail->pop_back();
    return true;
}

}  // namespace

void FolderHandle::release() {
    if (owned_ && valid()) ::close(descriptorOf(handle_));
    handle_ = NativeHandle();
    owned_ = false;
}

// Unlike openFolder, this follows a symbolic link at the end of the path.
FolderHandle FolderHandle::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) FileError::fail(errno);
    return FolderHandle(fd, fd >= 0);
}

// The result never closes the descriptor, so the real owner must outlive it.
FolderHandle FolderHandle::borrow(NativeHandle handle) {
    return FolderHandle(handle, false);
}

bool FolderHandle::makeFolders(const std::string& path, unsigned mode, std::string* failedAt) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Makes each prefix in turn, from the top down: "/a/b/" was trimmed to "/a/b" and gives "/a",
    // then "/a/b". The search starts at 1 to pass over the leading slash. A prefix that ends in a
    // slash, as "a/" from "a//b", is skipped. EEXIST is no failure, so folders already there keep
    // their mode.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/' &&
            ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            if (failedAt) *failedAt = prefix;
            return FileError::fail(errno);
        }
        if (slash == std::string::npos) return true;
    }
}

// The copy has its own descriptor to close but shares the open file description, and with it the
// read position.
FolderHandle FolderHandle::duplicate() const {
    const int fd = ::fcntl(descriptorOf(handle_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) FileError::fail(errno);
    return FolderHandle(fd, fd >= 0);
}

FolderHandle FolderHandle::openFolder(const std::string& name) const {
    const int fd = openFolderAt(descriptorOf(handle_), name);
    if (fd < 0) FileError::fail(errno);
    return FolderHandle(fd, fd >= 0);
}

FileHandle FolderHandle::openFile(const std::string& name, FileHandle::Mode mode, unsigned createMode) const {
    return openFileAt(descriptorOf(handle_), name, mode, createMode);
}

bool FolderHandle::status(FileStatus* status) const {
    struct stat info;
    if (::fstat(descriptorOf(handle_), &info) != 0) return FileError::fail(errno);
    *status = statusFromStat(info);
    return true;
}

bool FolderHandle::statusOf(const std::string& path, FileStatus* status) const {
    struct stat info;
    if (::fstatat(descriptorOf(handle_), path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FileError::fail(errno);
    *status = statusFromStat(info);
    return true;
}

// Names are appended to what the vector holds, in the order the file system gives them, without
// "." and "..". A failed read can leave some of them behind.
bool FolderHandle::list(std::vector<std::string>* names) const {
    // readdir advances the position the descriptor shares with its copies:
    // a copy of our own, rewound, lists from the start every time.
    const int copy = ::fcntl(descriptorOf(handle_), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return FileError::fail(errno);
    // From here closedir closes the copy; only when fdopendir fails is it still ours to close.
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return FileError::fail(error);
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on an error; only errno tells them apart, so it has
    // to start at 0.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(std::move(name));
    }
    // Saved because closedir may overwrite it.
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 || FileError::fail(error);
}

bool FolderHandle::makeFolder(const std::string& path, unsigned mode) const {
    return ::mkdirat(descriptorOf(handle_), path.c_str(), static_cast<mode_t>(mode)) == 0 ||
           FileError::fail(errno);
}

// An existing file at the new name is replaced in one step. Between two file systems this fails
// with EXDEV, which becomes CrossDevice.
bool FolderHandle::rename(const std::string& name, const FolderHandle& to, const std::string& newName) const {
    return ::renameat(descriptorOf(handle_), name.c_str(), descriptorOf(to.handle_), newName.c_str()) == 0 ||
           FileError::fail(errno);
}

bool FolderHandle::removeFile(const std::string& name) const {
    return ::unlinkat(descriptorOf(handle_), name.c_str(), 0) == 0 || FileError::fail(errno);
}

bool FolderHandle::removeTree(const std::string& name, RemovalFailure* failure) const {
    std::vector<std::string> trail;
    return removeEntry(descriptorOf(handle_), name, &trail, failure);
}

bool FolderHandle::setMode(unsigned mode) const {
    return ::fchmod(descriptorOf(handle_), static_cast<mode_t>(mode)) == 0 || FileError::fail(errno);
}

// The flag 0 follows a final link, so the mode of its target changes, whereas statusOf describes
// the link itself.
bool FolderHandle::setModeOf(const std::string& path, unsigned mode) const {
    return ::fchmodat(descriptorOf(handle_), path.c_str(), static_cast<mode_t>(mode), 0) == 0 ||
           FileError::fail(errno);
}

// Adding or removing entries takes both write and search permission. AT_EACCESS tests the
// effective user, the one that file operations run as, not the real one.
bool FolderHandle::writable() const {
    return ::faccessat(descriptorOf(handle_), ".", W_OK | X_OK, AT_EACCESS) == 0 || FileError::fail(errno);
}

bool FolderHandle::freeSpace(Space* space) const {
    struct statvfs info;
    if (::fstatvfs(descriptorOf(handle_), &info) != 0) return FileError::fail(errno);
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes.
    space->bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    space->inodes = info.f_favail;
    // Some file systems have no fixed number of inodes and report a total of 0; the inode count
    // then says nothing about room.
    space->inodesLimited = info.f_files != 0;
    return true;
}

}  // namespace engine
