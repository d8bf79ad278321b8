/*
 * Turns what Windows reports about an open handle into a FileStatus. The handle's type decides the
 * path: pipes, character devices and unknown types get fixed values at once, while disk handles
 * are queried and their attributes, size, identity and write time converted. The caller's status
 * is written only on success.
 */
#include "engine/platform/win32/HandleStatus.h"

#include "engine/platform/FileError.h"

namespace engine {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

}  // namespace

bool statusOfHandle(HANDLE handle, FileStatus* status) {
    const DWORD type = GetFileType(handle);
    // FILE_TYPE_UNKNOWN can also be a valid answer, so only the last error tells a failure from an
    // odd handle, which then reports as Other.
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return FileError::fail(static_cast<int>(GetLastError()));
    if (type != FILE_TYPE_DISK) {
        // Pipes and character devices have no file information to read.
        *status = FileStatus();
        status->kind = type == FILE_TYPE_PIPE   ? FileStatus::Kind::Fifo
                       : type == FILE_TYPE_CHAR ? FileStatus::Kind::Device
                                                : FileStatus::Kind::Other;
        status->mode = 0600;
        status->linkCount = 1;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return FileError::fail(static_cast<int>(GetLastError()));
    FileStatus result;
    const DWORD attributes = info.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The reparse bit is tested first, so a junction, which has the directory bit too, is a Link
    // yet keeps a folder's size 0 and mode 0755.
    result.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileStatus::Kind::Link
                  : folder                                         ? FileStatus::Kind::Folder
                                                                   : FileStatus::Kind::File;
    result.size = folder ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result.mode = folder ? 0755 : (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    result.owner = 0;
    result.linkCount = info.nNumberOfLinks;
    result.device = info.dwVolumeSerialNumber;
    result.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime) -
        kEpochDifference;
    // Floor division, so that moments before 1970 keep 0 <= nanoseconds < 1e9.
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    // C++ division truncates toward zero: one tick before 1970 gives seconds 0 and rest -1, which
    // become -1 and 9999999, or 999999900 nanoseconds.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    result.modifiedSeconds = seconds;
    result.modifiedNanoseconds = static_cast<long>(rest * 100);
    *status = result;
    return true;
}

}  // namespace engine
