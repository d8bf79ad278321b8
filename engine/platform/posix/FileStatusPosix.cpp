// POSIX: lstat/stat and the effective user id.
#include "engine/platform/FileStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/FileError.h"
#include "engine/platform/posix/StatConversion.h"

namespace engine {

// For a dangling link, lstat describes the link while stat fails with ENOENT, so followLink
// decides whether such a path counts as present.
bool FileStatus::ofPath(const std::string& path, FileStatus* status, bool followLink) {
    struct stat info;
    const int result = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) return FileError::fail(errno);
    *status = statusFromStat(info);
    return true;
}

// In a sticky folder only root, the entry's owner or the folder's owner may replace an entry.
// Write permission on the folder is a separate question, not answered here.
bool FileStatus::replaceableIn(const FileStatus& folder) const {
    const std::uint64_t self = ::geteuid();
    return (folder.mode & kStickyBit) == 0 || self == 0 || owner == self || folder.owner == self;
}

}  // namespace engine
