// Linux: flock(2) on the lock file. flock locks belong to the open file
// description, so they are not inherited across exec (O_CLOEXEC) and do not
// merge between two opens in one process, unlike fcntl record locks.
#include "engine/platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

InstanceLock::Result InstanceLock::acquire(const std::string& path) {
    release();
    error_.clear();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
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
    fd_ = fd;
    return Result::Acquired;
}

}  // namespace engine
