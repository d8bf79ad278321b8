/*
 * Opens whatever stands at a path, a link as itself, and turns its type into a short phrase for
 * error texts. If it cannot be opened, the phrase comes from its attributes alone; an empty string
 * means neither way worked.
 */
#include "engine/platform/win32/FileKind.h"

#include <windows.h>

#include "engine/platform/win32/WindowsPath.h"

namespace engine {

std::string fileKindAt(const std::string& path) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    if (!ok || wide.empty()) return std::string();
    HANDLE handle = CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A file nobody may even read the attributes of is still there.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
        // The reparse bit is tested first because a junction carries both bits: 0x410 gives "a
        // symbolic link", 0x10 alone "a folder".
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "a symbolic link"
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? "a folder"
                                                                : "a regular file";
    }
    std::string kind;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE) {
        kind = "a FIFO";
    } else if (type != FILE_TYPE_DISK) {
        kind = "a device";
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        // A failed query leaves 0, which matches neither bit and so reads as "a regular file".
        const DWORD attributes = GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
        kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "a symbolic link"
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? "a folder"
                                                                : "a regular file";
    }
    CloseHandle(handle);
    return kind;
}

}  // namespace engine
