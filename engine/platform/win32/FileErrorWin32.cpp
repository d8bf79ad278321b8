// Win32: GetLastError codes and FormatMessageW. The native calls' NTSTATUS
// values reach here already converted (win32/NtFile).
#include <windows.h>

#include <cstdio>

#include "engine/platform/FileError.h"
#include "engine/platform/win32/ErrorCodes.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

FileError FileError::fromSystem(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_SUCCESS:
            return FileError();
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kErrorDiskQuotaExceeded:
            return FileError(Kind::NoRoom, code);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileError(Kind::Exists, code);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
            return FileError(Kind::NotFound, code);
        // A reparse point (symbolic link, junction) where a real entry was
        // asked for: the system's own code for "stopped at a link".
        case kErrorStoppedOnSymlink:
        case ERROR_CANT_RESOLVE_FILENAME:
            return FileError(Kind::Link, code);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_DELETE_PENDING:
            return FileError(Kind::Denied, code);
        case ERROR_NOT_SAME_DEVICE:
            return FileError(Kind::CrossDevice, code);
        case kErrorDirectoryNotSupported:
            return FileError(Kind::IsFolder, code);
        case ERROR_DIRECTORY:
            return FileError(Kind::NotFolder, code);
        case ERROR_DIR_NOT_EMPTY:
            return FileError(Kind::NotEmpty, code);
        case ERROR_PIPE_BUSY:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_BAD_PIPE:
        case ERROR_NOT_READY:
            return FileError(Kind::Unavailable, code);
        default:
            return FileError(Kind::Other, code);
    }
}

std::string FileError::text() const {
    // English where the system has it, so that a log sent in from any
    // machine reads the same; the user's language otherwise.
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* buffer = nullptr;
    DWORD length = 0;
    for (DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD{0}}) {
        length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code_), language,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length > 0) break;
    }
    std::wstring wide = length > 0 ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    // One line without the final full stop, like the other systems' texts.
    while (!wide.empty() &&
           (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.')) {
        wide.pop_back();
    }
    std::string text = narrow(wide);
    if (text.empty()) {
        char fallback[48];
        std::snprintf(fallback, sizeof fallback, "Windows error %lu", static_cast<unsigned long>(code_));
        text = fallback;
    }
    return text;
}

}  // namespace engine
