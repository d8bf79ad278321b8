#pragma once

#include <windows.h>

namespace engine {

// System error codes of winerror.h that the MinGW-w64 headers lack, with the
// system's own values. The file code reports a refused link and a folder
// where a file was asked for with these, as the system itself does.
constexpr DWORD kErrorStoppedOnSymlink = 681;       // ERROR_STOPPED_ON_SYMLINK
constexpr DWORD kErrorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr DWORD kErrorDiskQuotaExceeded = 1295;     // ERROR_DISK_QUOTA_EXCEEDED

}  // namespace engine
