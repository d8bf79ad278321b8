#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/platform/NativeHandle.h"

namespace engine {

// An append-only text file that rotates by size: when the next write would
// take it past the limit, the file is renamed to "<path>.1" (replacing the
// older one there) and a fresh file is started, so at most two files exist.
// A write larger than the limit still goes whole into an empty file.
//
// The file is a regular file or nothing: it is opened without following a
// symbolic link and without waiting (a FIFO at the path can neither hang nor
// receive the log), and anything else at the path is refused. Once open, the
// path is opened again only after a rotation: when the file was renamed to
// "<path>.1" by another writer, or has no name left.
//
// Thread-safe: each write() lands in the file as one piece, never
// interleaved with another thread's. Several processes may append to the same
// path; when one of them has rotated the file, the others follow to the new
// one on their next write.
class LogFile {
public:
    static constexpr std::size_t kDefaultLimit = 1024 * 1024;

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the missing folders of the path (owner-only), then opens the
    // file for appending. False with error() set when it cannot, or when the
    // path holds something other than a regular file.
    bool open(const std::string& path, std::size_t limit = kDefaultLimit);
    bool isOpen() const;
    // False with error() set when the bytes could not all be written.
    bool write(const char* text, std::size_t length);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    std::string path() const;
    std::string error() const;

private:
    bool openLocked();
    bool rotateLocked();
    // Reopens the file when another writer rotated it away; *size is then
    // the size of the file the descriptor writes to.
    bool followRotationLocked(std::int64_t* size);

    mutable std::mutex mutex_;
    NativeHandle handle_;
    std::string path_;
    std::size_t limit_ = kDefaultLimit;
    std::string error_;
};

}  // namespace engine
