// Win32: the entry opened for its attributes only, as itself (a reparse
// point is not followed) unless followLink.
#include <windows.h>

#include "engine/platform/FileError.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/win32/HandleStatus.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

bool FileStatus::ofPath(const std::string& path, FileStatus* status, bool followLink) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    if (!ok || wide.empty()) return FileError::fail(ERROR_INVALID_NAME);
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileError::fail(static_cast<int>(GetLastError()));
    const bool read = statusOfHandle(handle, status);
    CloseHandle(handle);
    return read;
}

bool FileStatus::replaceableIn(const FileStatus&) const {
    // No sticky folders on Windows: who may remove an entry is the ACLs'
    // business, and the removal itself says so.
    return true;
}

}  // namespace engine
