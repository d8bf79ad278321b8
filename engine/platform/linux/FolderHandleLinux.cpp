// Linux: the mount id statx(2) reports (since Linux 5.8).
#include "engine/platform/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace engine {

std::uint64_t FolderHandle::mountIdentity() const {
    // Even two bind mounts of one file system refuse a rename between them,
    // so the mount is what counts; the device number stands in, marked by
    // the top bit, where the mount id is unknown.
    const int fd = static_cast<int>(handle_.value());
    struct statx info;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    struct stat plain;
    if (::fstat(fd, &plain) != 0) return 0;
    return static_cast<std::uint64_t>(plain.st_dev) | (1ULL << 63);
}

}  // namespace engine
