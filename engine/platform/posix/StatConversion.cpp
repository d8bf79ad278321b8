/*
 * Copies a filled-in stat record into a FileStatus field by field, making no system call, so it
 * cannot fail.
 */
#include "engine/platform/posix/StatConversion.h"

namespace engine {

FileStatus statusFromStat(const struct stat& info) {
    FileStatus status;
    // The type is a number within these bits, not a set of flags, so it is masked out and compared
    // whole.
    const mode_t type = info.st_mode & S_IFMT;
    // Link can only come from a call that does not follow links, such as lstat.
    status.kind = type == S_IFREG                      ? FileStatus::Kind::File
                  : type == S_IFDIR                    ? FileStatus::Kind::Folder
                  : type == S_IFLNK                    ? FileStatus::Kind::Link
                  : type == S_IFIFO                    ? FileStatus::Kind::Fifo
                  : type == S_IFSOCK                   ? FileStatus::Kind::Socket
                  : type == S_IFCHR || type == S_IFBLK ? FileStatus::Kind::Device
                                                       : FileStatus::Kind::Other;
    status.size = static_cast<std::uint64_t>(info.st_size);
    // Drops the type bits but keeps set-user-ID, set-group-ID and sticky: 0100644 becomes 0644.
    status.mode = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.linkCount = info.st_nlink;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.modifiedSeconds = info.st_mtim.tv_sec;
    status.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return status;
}

}  // namespace engine
