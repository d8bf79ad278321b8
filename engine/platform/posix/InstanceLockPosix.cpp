// POSIX: flock(2) on the lock file. flock locks belong to the open file
// description, so they are not inherited across exec (O_CLOEXEC) and do not
// merge between two opens in one process, unlike fcntl record locks. The
// folder's own flock serialises replacing an obstacle at the lock path.
#include "engine/platform/InstanceLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/platform/posix/Descriptor.h"
#include "engine/platform/posix/FileKind.h"

namespace engine {

namespace {

// Opening, locking and finding the name still ours; more rounds mean
// someone keeps swapping the lock file.
constexpr int kAttempts = 3;
// The folder lock is held by a launcher only while it puts one file in
// place; waiting longer than this means another program holds it.
constexpr int kFolderLockTries = 200;
constexpr auto kFolderLockPause = std::chrono::milliseconds(10);
constexpr std::size_t kPublishedLimit = 256;
// Readable by all: another user's launcher in a shared folder must be able
// to open the file to find the lock held, or it would replace the file.
constexpr mode_t kMode = 0644;

// A name of the replacement before it is renamed over the obstacle. Fixed:
// only the holder of the folder lock uses it, and a leftover of a launcher
// that died there is removed first.
constexpr const char* kFreshSuffix = ".new";

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(int fd, const std::string& path) {
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool folderIsEmpty(int folderFd, const char* name) {
    int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(listing);
    return empty;
}

// Waits a bounded time for the folder's lock.
bool lockFolder(int folderFd, int* failure) {
    for (int i = 0; i < kFolderLockTries; ++i) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return true;
        *failure = errno;
        if (*failure != EWOULDBLOCK && *failure != EINTR) return false;
        std::this_thread::sleep_for(kFolderLockPause);
    }
    return false;
}

}  // namespace

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::release() {
    if (handle_.valid()) ::close(descriptorOf(handle_));
    handle_ = -1;
}

int InstanceLock::openRegular(const std::string& path, std::string* obstacle) {
    obstacle->clear();
    // O_NONBLOCK: a FIFO at the path must not wait for a reader. A file we
    // may read but not write (another user's, a read-only medium) locks all
    // the same.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kMode);
    int createFailure = 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        createFailure = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    // Nothing there and nothing can be made: why it could not be made.
    const int failure = fd < 0 && errno == ENOENT && createFailure != 0 ? createFailure : errno;
    if (fd >= 0) {
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
    }
    std::string kind = fileKindAt(path);
    if (kind == "a regular file") {
        *obstacle = std::string("a file that cannot be opened (") + std::strerror(failure) + ")";
    } else if (!kind.empty()) {
        *obstacle = kind;
    } else {
        errno = failure;
    }
    return -1;
}

int InstanceLock::replaceObstacle(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    const std::string fresh = name + kFreshSuffix;
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        error_ = "cannot open the folder " + folder + ": " + std::strerror(errno);
        return -1;
    }
    int failure = 0;
    if (!lockFolder(folderFd, &failure)) {
        error_ =
            "cannot lock the folder " + folder + ": " +
            (failure == EWOULDBLOCK ? std::string("another program holds its lock") : std::strerror(failure));
        ::close(folderFd);
        return -1;
    }

    auto fail = [&](const std::string& reason) {
        error_ = reason;
        ::close(folderFd);  // drops the folder lock
        return -1;
    };
    // Another launcher may have replaced it while we waited for the folder.
    std::string obstacle;
    int fd = openRegular(path, &obstacle);
    if (fd >= 0) {
        ::close(folderFd);
        return fd;
    }
    if (obstacle.empty()) return fail("cannot open " + path + ": " + std::strerror(errno));
    const bool isFolder = obstacle == "a folder";
    if (isFolder && !folderIsEmpty(folderFd, name.c_str()))
        return fail(path + " is a folder that is not empty; it is left as it is");

    ::unlinkat(folderFd, fresh.c_str(), 0);
    fd = ::openat(folderFd, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMode);
    if (fd < 0)
        return fail(path + " is " + obstacle + " and cannot be replaced: cannot create " + folder + "/" +
                    fresh + ": " + std::strerror(errno));
    // rename(2) replaces a link or a FIFO itself, never what a link points
    // to; a folder has to go first, and only an empty one does.
    if ((isFolder && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) ||
        ::renameat(folderFd, fresh.c_str(), folderFd, name.c_str()) != 0) {
        const int reason = errno;
        ::close(fd);
        ::unlinkat(folderFd, fresh.c_str(), 0);
        return fail(path + " is " + obstacle + " and cannot be replaced: " + std::strerror(reason));
    }
    replaced_ = obstacle;
    ::close(folderFd);
    return fd;
}

InstanceLock::Result InstanceLock::acquire(const std::string& path) {
    release();
    error_.clear();
    replaced_.clear();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string obstacle;
        int fd = openRegular(path, &obstacle);
        if (fd < 0 && obstacle.empty()) {
            const int failure = errno;
            error_ = "cannot open " + path + ": " + std::strerror(failure);
            return failure == EROFS || failure == EACCES ? Result::NotWritable : Result::Unavailable;
        }
        if (fd < 0 && (fd = replaceObstacle(path)) < 0) return Result::Unavailable;

        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            int failure = errno;
            ::close(fd);
            if (failure == EWOULDBLOCK) return Result::HeldElsewhere;
            error_ = "cannot lock " + path + ": " + std::strerror(failure);
            return Result::Unavailable;
        }
        // A lock on a file that lost the name excludes nobody: the name was
        // given to another file between our open and our lock.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        handle_ = fd;
        // What an earlier holder published is not ours to show. (A lock file
        // we may only read keeps it; a reader then finds that window gone.)
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_size > 0) publish(std::string());
        return Result::Acquired;
    }
    error_ = path + " keeps being replaced by another program";
    return Result::Unavailable;
}

bool InstanceLock::publish(const std::string& text) {
    if (!handle_.valid() || ::ftruncate(descriptorOf(handle_), 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written =
            ::pwrite(descriptorOf(handle_), text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string InstanceLock::readPublished(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[kPublishedLimit];
        ssize_t got;
        do {
            got = ::pread(fd, buffer, sizeof buffer, 0);
        } while (got < 0 && errno == EINTR);
        if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace engine
