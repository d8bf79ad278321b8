#pragma once

#include <string>

namespace engine {

// An advisory, exclusive lock on a lock file, held from acquire() until
// release() or destruction. The operating system drops it when the process
// ends, however it ends, so a crashed holder never leaves a stale lock. Two
// InstanceLock objects on the same file exclude each other even in one
// process. The lock file itself stays behind: removing it would let a third
// process lock a fresh file while a second still holds the old one.
class InstanceLock {
public:
    enum class Result {
        Acquired,
        // Another holder has it; nothing was written.
        HeldElsewhere,
        // The lock file cannot be opened or locked (see error()).
        Unavailable,
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens (creating it when missing, never following a symbolic link) and
    // locks the file without waiting. Releases a lock held before.
    Result acquire(const std::string& path);
    void release();
    bool held() const { return fd_ >= 0; }
    // Why the last acquire() returned Unavailable.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace engine
