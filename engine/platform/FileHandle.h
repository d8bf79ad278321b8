#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/platform/FileStatus.h"
#include "engine/platform/NativeHandle.h"

namespace engine {

// An open file, owned (closed when the handle goes, or by close(), which says
// whether the system reported a deferred write error) or borrowed from a
// caller that keeps owning it. Opening never follows
// a symbolic link at the file's own name and never waits for a FIFO's other
// end; what comes back may still be something other than a regular file, so
// callers that want one check status().
//
// A call that fails returns false (or -1) and records FileError::last().
class FileHandle {
public:
    enum class Mode {
        Read,
        // Writing a file that must not exist yet (FileError::Kind::Exists
        // when it does).
        CreateNew,
        // Writing from empty: made when missing, emptied when there.
        Replace,
        // Appending: made when missing, every write goes to the end.
        Append,
    };
    // Mode of a file that opening creates, before the umask.
    static constexpr unsigned kOwnerOnly = 0600;

    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens path (links on the way to its folder are followed, one at its
    // own name is not).
    static FileHandle open(const std::string& path, Mode mode, unsigned createMode = kOwnerOnly);
    // Takes over a handle opened elsewhere.
    static FileHandle adopt(NativeHandle handle);
    // A handle the caller keeps owning; it must outlive this one.
    static FileHandle borrow(NativeHandle handle);

    bool valid() const { return handle_.valid(); }
    NativeHandle native() const { return handle_; }

    bool status(FileStatus* status) const;
    // Up to size bytes from offset, leaving any file position alone: the
    // count read, 0 at the end, -1 on failure. Several threads may read one
    // handle at once (the package extraction's workers do); on Windows,
    // where the read moves the position and it is put back, reads at once
    // may leave the position where one of them ended.
    std::int64_t readAt(void* out, std::size_t size, std::uint64_t offset) const;
    // All of size bytes, or false.
    bool write(const void* bytes, std::size_t size);
    bool truncate(std::uint64_t size);
    // Asks the system to put what was written on the disk.
    bool sync();
    bool setMode(unsigned mode);
    // A hint that the file is about to be read from start to end.
    void adviseSequential() const;
    // True when the file system marks the file immutable or append-only, so
    // that it cannot be replaced; false when it does not or cannot tell.
    bool immutableOrAppendOnly() const;
    // Hands an owned file to a C-library stream opened with fopen's mode
    // (its buffering is then the stream's), which owns and closes it from
    // then on; this handle holds nothing afterwards. Null when the stream
    // cannot be made (or the handle is borrowed); the file stays this
    // handle's then.
    std::FILE* releaseToStream(const char* mode);
    // Closes now (a borrowed handle is only let go). False when the system reports an error that surfaced
    // only at close (a quota, a network file system).
    bool close();

private:
    FileHandle(NativeHandle handle, bool owned) : handle_(handle), owned_(owned) {}
    void release();

    NativeHandle handle_;
    bool owned_ = false;
};

}  // namespace engine
