#pragma once

#include <windows.h>

#include <string>

namespace engine {

// The system's native file calls, for what the Win32 layer cannot do
// relative to an open folder. Entries below a folder handle are opened with
// NtCreateFile naming the folder as the root directory, and renamed with
// NtSetInformationFile naming the target folder the same way: never by the
// folder's path, so a folder renamed or swapped for another above the handle
// never redirects the work. Every failure sets the thread's last error
// (GetLastError) to the Win32 code of what the system reported.

// Opens name, a path below folder ('/' or '\' separated; empty for the
// folder itself), with the native access mask, disposition (FILE_OPEN,
// FILE_CREATE, FILE_OPEN_IF) and options (FILE_DIRECTORY_FILE, ...). Always
// synchronous I/O and sharing read, write and delete, as files are on POSIX
// systems. A reparse point at the final name (a symbolic link, a junction)
// is refused with ERROR_STOPPED_ON_SYMLINK, opened as itself or followed, as
// finalLink says; one on the way to it is always followed. A folder where
// FILE_NON_DIRECTORY_FILE was asked for fails with
// ERROR_DIRECTORY_NOT_SUPPORTED, a file where FILE_DIRECTORY_FILE was, with
// ERROR_DIRECTORY. INVALID_HANDLE_VALUE on failure.
enum class FinalLink { Refuse, AsItself, Follow };
HANDLE openRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                    ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL,
                    FinalLink finalLink = FinalLink::Refuse);

// Renames the open entry (opened with DELETE access) to newName in the
// folder toFolder, replacing a file or link there when replace is set.
bool renameOpenEntry(HANDLE entry, HANDLE toFolder, const std::wstring& newName, bool replace);

// Removes the name of the open entry (opened with DELETE access, and
// FILE_WRITE_ATTRIBUTES for a read-only one) at once where the system can,
// else when its last handle closes; a read-only file goes all the same.
bool deleteOpenEntry(HANDLE entry);

// The open entry's attributes (FILE_ATTRIBUTE_REPARSE_POINT tells a link).
// False with the last error set when they cannot be read.
bool attributesOf(HANDLE entry, DWORD* attributes);

// The Win32 error code of a native status.
DWORD errorOfStatus(LONG status);

}  // namespace engine
