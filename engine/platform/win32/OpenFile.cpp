/*
 * Opens a file by path or below a folder handle, then checks what was opened before handing it
 * out. Both routes open a link as itself and create or open without emptying, so openFileIn can
 * decide on the handle it holds: links are refused, folders too unless reading, and Replace
 * truncates last. Because the checks and the truncation use the same handle, a name swapped in
 * between cannot redirect them.
 */
#include "engine/platform/win32/OpenFile.h"

#include <winternl.h>

#include "engine/platform/FileError.h"
#include "engine/platform/win32/ErrorCodes.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/NtFile.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

ACCESS_MASK accessFor(FileHandle::Mode mode) {
    switch (mode) {
        case FileHandle::Mode::Read:
            return GENERIC_READ;
        case FileHandle::Mode::CreateNew:
        case FileHandle::Mode::Replace:
            return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
        case FileHandle::Mode::Append:
            // Without FILE_WRITE_DATA every write lands at the end, as one
            // piece, whoever else appends.
            return FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES | READ_CONTROL |
                   SYNCHRONIZE;
    }
    return GENERIC_READ;
}

// A name that cannot be converted, or converts to nothing, fails here as ERROR_INVALID_NAME before
// the system is asked.
HANDLE openByPath(const std::string& path, FileHandle::Mode mode, DWORD attributes) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    if (!ok || wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Replace shares OPEN_ALWAYS with Append; CREATE_ALWAYS would empty the file before openFileIn
    // has looked at it.
    const DWORD disposition = mode == FileHandle::Mode::Read        ? OPEN_EXISTING
                              : mode == FileHandle::Mode::CreateNew ? CREATE_NEW
                                                                    : OPEN_ALWAYS;
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open a folder, so reading one would
    // fail on this route.
    return CreateFileW(wide.c_str(), accessFor(mode), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition,
                       attributes | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE openBelow(HANDLE folder, const std::string& name, FileHandle::Mode mode, DWORD attributes) {
    bool ok = false;
    const std::wstring wide = windowsPath(name, &ok);
    if (!ok || wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const ULONG disposition = mode == FileHandle::Mode::Read        ? FILE_OPEN
                              : mode == FileHandle::Mode::CreateNew ? FILE_CREATE
                                                                    : FILE_OPEN_IF;
    // A folder may be opened for reading, as on POSIX systems; its status
    // says what it is.
    const ULONG options = mode == FileHandle::Mode::Read ? 0 : FILE_NON_DIRECTORY_FILE;
    return openRelative(folder, wide, accessFor(mode), disposition, options, attributes, FinalLink::AsItself);
}

}  // namespace

// Only the owner's write bit of createMode counts: 0444 & 0200 is 0 and gives a read-only file,
// 0644 a normal one. It matters only when the call creates the file; an existing one keeps its
// attributes.
FileHandle openFileIn(HANDLE folder, const std::string& name, FileHandle::Mode mode, unsigned createMode) {
    // The only permission Windows keeps on a file: nobody may write it.
    const DWORD attributes = (createMode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = folder ? openBelow(folder, name, mode, attributes) : openByPath(name, mode, attributes);
    if (handle == INVALID_HANDLE_VALUE) {
        FileError::fail(static_cast<int>(GetLastError()));
        return FileHandle();
    }
    // The error comes in as an argument, so GetLastError() is read before CloseHandle can change
    // it.
    auto refuse = [handle](DWORD error) {
        CloseHandle(handle);
        FileError::fail(static_cast<int>(error));
        return FileHandle();
    };
    // Devices and pipes have no attributes to look at; they are what the
    // caller finds in status().
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        DWORD found = 0;
        if (!attributesOf(handle, &found)) return refuse(GetLastError());
        if ((found & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return refuse(kErrorStoppedOnSymlink);
        // openByPath has no counterpart to FILE_NON_DIRECTORY_FILE, so a folder opened for writing
        // by path is caught here.
        if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0 && mode != FileHandle::Mode::Read)
            return refuse(kErrorDirectoryNotSupported);
        if (mode == FileHandle::Mode::Replace) {
            // The zeroed structure asks for an end of file at 0, which empties the file.
            FILE_END_OF_FILE_INFO end{};
            if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
                return refuse(GetLastError());
        }
    }
    // From here the returned FileHandle stands for the handle; refuse must not run after this
    // point.
    return FileHandle::adopt(nativeOf(handle));
}

}  // namespace engine
