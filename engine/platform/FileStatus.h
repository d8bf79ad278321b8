#pragma once

#include <cstdint>
#include <string>

namespace engine {

// What the system records about one file or folder, read without following a
// final symbolic link. Modes use the POSIX permission bits (0777, plus the
// set-id and sticky bits); a system without them reports what it can.
class FileStatus {
public:
    enum class Kind { File, Folder, Link, Fifo, Socket, Device, Other };
    static constexpr unsigned kStickyBit = 01000;

    // The entry at path itself (a link is reported as a link); with
    // followLink, what a final link points to. False, with FileError::last(),
    // when it cannot be read; a missing entry is FileError::Kind::NotFound.
    static bool ofPath(const std::string& path, FileStatus* status, bool followLink = false);

    bool isFile() const { return kind == Kind::File; }
    bool isFolder() const { return kind == Kind::Folder; }
    bool isLink() const { return kind == Kind::Link; }
    // False when this entry lies in `folder` with the sticky bit set and
    // belongs neither to this process's user nor to the folder's owner: only
    // they (and the administrator) may rename or remove it there.
    bool replaceableIn(const FileStatus& folder) const;

    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    unsigned mode = 0;  // permission bits only
    std::uint64_t owner = 0;
    std::uint64_t linkCount = 0;
    // Which file system and which entry on it: together they tell two names
    // of one file from two files.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

}  // namespace engine
