#pragma once

#include <string>

#include "engine/platform/NativeHandle.h"

namespace engine {

// An advisory, exclusive lock on a lock file, held from acquire() until
// release() or destruction. The operating system drops it when the process
// ends, however it ends, so a crashed holder never leaves a stale lock. Two
// InstanceLock objects on the same file exclude each other even in one
// process. The lock file itself stays behind: removing it would let a third
// process lock a fresh file while a second still holds the old one.
//
// The lock fails closed. Whatever sits at the path and cannot be opened as a
// regular file (a folder, a symbolic link, a FIFO, a file we may not open)
// is replaced by a fresh lock file, never following a link; when that is
// impossible, acquire() says so and the caller must not go on as if it held
// the lock. Replacing is done under a lock on the folder, so two processes
// that both found an obstacle cannot each put a file of their own there and
// both hold a lock.
//
// The holder may publish a short text in the lock file (its window, say) for
// the processes that find the lock held.
class InstanceLock {
public:
    enum class Result {
        Acquired,
        // Another holder has it; nothing was written.
        HeldElsewhere,
        // The lock file can neither be opened nor replaced, or not locked
        // (see error()).
        Unavailable,
        // There is no lock file and this process cannot make one: the folder
        // is on a read-only medium, or not this user's to write (see
        // error()). A process that cannot write in the folder cannot collide
        // with one that can, so the caller may go on without the lock as
        // long as it only reads there.
        NotWritable,
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Opens (creating it when missing) and locks the file without waiting,
    // replacing what cannot be opened as a regular file. Releases a lock held
    // before. What it replaced is in replaced() afterwards.
    Result acquire(const std::string& path);
    void release();
    bool held() const { return handle_.valid(); }
    // Why the last acquire() returned Unavailable.
    const std::string& error() const { return error_; }
    // What the last acquire() replaced ("a symbolic link", say); empty when
    // the lock file could be used as it was.
    const std::string& replaced() const { return replaced_; }

    // Replaces the lock file's content with text (a line or so) while the
    // lock is held. The content is emptied when the lock is acquired.
    bool publish(const std::string& text);
    // What the holder of the lock file at path published; empty when
    // nothing, or when the path is no regular file.
    static std::string readPublished(const std::string& path);

private:
    // Opens the path as a regular file for locking; -1 when it cannot (then
    // *obstacle says what is in the way, empty when nothing is).
    static int openRegular(const std::string& path, std::string* obstacle);
    // Puts a fresh file at the path, under the folder's lock, unless another
    // process did so meanwhile; returns it open, -1 with error_ set when
    // impossible.
    int replaceObstacle(const std::string& path);

    NativeHandle handle_;
    std::string error_;
    std::string replaced_;
};

}  // namespace engine
