// Win32: folder handles (CreateFileW with FILE_FLAG_BACKUP_SEMANTICS) and
// the native calls relative to them (win32/NtFile): every entry is opened,
// renamed and removed through its folder's handle and its own name, never
// through a path, and a reparse point at that name is never followed.
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <utility>

#include "engine/platform/FolderHandle.h"
#include "engine/platform/win32/ErrorCodes.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/HandleStatus.h"
#include "engine/platform/win32/NtFile.h"
#include "engine/platform/win32/OpenFile.h"
#include "engine/platform/win32/WideText.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

// What a folder handle is opened with: listing, opening below it, and its
// attributes. Writing them is dropped for a folder this user may only read.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

bool failWithLastError() {
    return FileError::fail(static_cast<int>(GetLastError()));
}

// The wide form of a name below a folder; false (and ERROR_INVALID_NAME)
// for text that is not UTF-8 or is empty.
bool wideName(const std::string& name, std::wstring* wide) {
    bool ok = false;
    *wide = windowsPath(name, &ok);
    return (ok && !wide->empty()) || FileError::fail(ERROR_INVALID_NAME);
}

HANDLE openChildFolder(HANDLE parent, const std::wstring& name) {
    HANDLE handle =
        openRelative(parent, name, kFolderAccess | FILE_WRITE_ATTRIBUTES, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = openRelative(parent, name, kFolderAccess, FILE_OPEN, FILE_DIRECTORY_FILE);
    return handle;
}

// The entry itself, for removing: never through a reparse point.
HANDLE openForRemoval(HANDLE parent, const std::wstring& name) {
    return openRelative(parent, name, DELETE | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0, FILE_ATTRIBUTE_NORMAL,
                        FinalLink::AsItself);
}

std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// Removes parent/name and what is below it; trail holds the names from the
// entry removeTree was asked for down to this one.
bool removeEntry(HANDLE parent, const std::wstring& name, const std::string& utf8Name,
                 std::vector<std::string>* trail, FolderHandle::RemovalFailure* failure) {
    using Step = FolderHandle::RemovalFailure::Step;
    trail->push_back(utf8Name);
    auto fail = [&](Step step, DWORD code) {
        const FileError error = FileError::fromSystem(static_cast<int>(code));
        FileError::setLast(error);
        if (failure) *failure = {step, *trail, error};
        return false;
    };
    HANDLE entry = openForRemoval(parent, name);
    if (entry == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return fail(Step::Inspect, error);
        trail->pop_back();
        return true;
    }
    DWORD attributes = 0;
    if (!attributesOf(entry, &attributes)) {
        const DWORD error = GetLastError();
        CloseHandle(entry);
        return fail(Step::Inspect, error);
    }
    // A reparse point goes as itself, whatever it points to.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        const FolderHandle folder = FolderHandle::borrow(nativeOf(parent)).openFolder(utf8Name);
        if (!folder.valid()) {
            CloseHandle(entry);
            return fail(Step::Open, static_cast<DWORD>(FileError::last().code()));
        }
        std::vector<std::string> names;
        if (!folder.list(&names)) {
            CloseHandle(entry);
            return fail(Step::Read, static_cast<DWORD>(FileError::last().code()));
        }
        for (const std::string& child : names) {
            std::wstring wide;
            if (!wideName(child, &wide) ||
                !removeEntry(handleOf(folder.native()), wide, child, trail, failure)) {
                CloseHandle(entry);
                return false;
            }
        }
    }
    const bool removed = deleteOpenEntry(entry);
    const DWORD error = GetLastError();
    CloseHandle(entry);
    if (!removed) return fail(Step::Remove, error);
    trail->pop_back();
    return true;
}

}  // namespace

void FolderHandle::release() {
    if (owned_ && valid()) CloseHandle(handleOf(handle_));
    handle_ = NativeHandle();
    owned_ = false;
}

FolderHandle FolderHandle::open(const std::string& path) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    if (!ok || wide.empty()) {
        FileError::fail(ERROR_INVALID_NAME);
        return FolderHandle();
    }
    // The caller chose this folder: links on the way, its own name included,
    // are followed.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(wide.c_str(), kFolderAccess | FILE_WRITE_ATTRIBUTES, share, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(wide.c_str(), kFolderAccess, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failWithLastError();
        return FolderHandle();
    }
    DWORD attributes = 0;
    if (!attributesOf(handle, &attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const DWORD error = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ERROR_DIRECTORY : GetLastError();
        CloseHandle(handle);
        FileError::fail(static_cast<int>(error));
        return FolderHandle();
    }
    return FolderHandle(nativeOf(handle), true);
}

FolderHandle FolderHandle::borrow(NativeHandle handle) {
    return FolderHandle(handle, false);
}

bool FolderHandle::makeFolders(const std::string& path, unsigned, std::string* failedAt) {
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The root is never made: "C:/", "//server/share/", or nothing for a
    // relative path.
    std::size_t start = 0;
    if (folder.size() >= 2 && folder[1] == ':') {
        start = folder.size() > 2 && folder[2] == '/' ? 3 : 2;
    } else if (folder.compare(0, 2, "//") == 0) {
        const std::size_t server = folder.find('/', 2);
        const std::size_t share = server == std::string::npos ? server : folder.find('/', server + 1);
        start = share == std::string::npos ? folder.size() : share + 1;
    } else if (!folder.empty() && folder[0] == '/') {
        start = 1;
    }
    for (std::size_t slash = folder.find('/', start);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (prefix.size() > start) {
            bool ok = false;
            const std::wstring wide = windowsPath(prefix, &ok);
            if (!ok) {
                if (failedAt) *failedAt = prefix;
                return FileError::fail(ERROR_INVALID_NAME);
            }
            if (!CreateDirectoryW(wide.c_str(), nullptr)) {
                const DWORD error = GetLastError();
                // A folder that is there already is fine, and so is one this
                // user may not create entries beside but that exists.
                const DWORD found = GetFileAttributesW(wide.c_str());
                const bool folderThere =
                    found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (!folderThere) {
                    if (failedAt) *failedAt = prefix;
                    return FileError::fail(
                        static_cast<int>(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error));
                }
            }
        }
        if (slash == std::string::npos) return true;
    }
}

FolderHandle FolderHandle::duplicate() const {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(handle_), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        failWithLastError();
        return FolderHandle();
    }
    return FolderHandle(nativeOf(copy), true);
}

FolderHandle FolderHandle::openFolder(const std::string& name) const {
    std::wstring wide;
    if (!wideName(name, &wide)) return FolderHandle();
    HANDLE handle = openChildFolder(handleOf(handle_), wide);
    if (handle == INVALID_HANDLE_VALUE) {
        failWithLastError();
        return FolderHandle();
    }
    return FolderHandle(nativeOf(handle), true);
}

FileHandle FolderHandle::openFile(const std::string& name, FileHandle::Mode mode, unsigned createMode) const {
    std::wstring wide;
    if (!wideName(name, &wide)) return FileHandle();
    return openFileIn(handleOf(handle_), name, mode, createMode);
}

bool FolderHandle::status(FileStatus* status) const {
    return statusOfHandle(handleOf(handle_), status);
}

bool FolderHandle::statusOf(const std::string& path, FileStatus* status) const {
    std::wstring wide;
    if (!wideName(path, &wide)) return false;
    HANDLE handle = openRelative(handleOf(handle_), wide, FILE_READ_ATTRIBUTES, FILE_OPEN, 0,
                                 FILE_ATTRIBUTE_NORMAL, FinalLink::AsItself);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    const bool read = statusOfHandle(handle, status);
    CloseHandle(handle);
    return read;
}

bool FolderHandle::list(std::vector<std::string>* names) const {
    // The restarting class reads from the first entry whatever an earlier
    // listing through this handle (or a copy) left behind.
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    std::vector<std::string> found;
    for (;;) {
        if (!GetFileInformationByHandleEx(handleOf(handle_), kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES) break;
            return FileError::fail(static_cast<int>(error));
        }
        kind = FileIdBothDirectoryInfo;
        const unsigned char* at = buffer.data();
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                bool ok = false;
                std::string text = narrow(name, &ok);
                // A name that is no valid UTF-16 (a lone surrogate) cannot be
                // named back to the system in UTF-8: refused, not skipped,
                // so that a removal never thinks a folder empty.
                if (!ok) return FileError::fail(ERROR_INVALID_NAME);
                found.push_back(std::move(text));
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    names->insert(names->end(), found.begin(), found.end());
    return true;
}

bool FolderHandle::makeFolder(const std::string& path, unsigned) const {
    std::wstring wide;
    if (!wideName(path, &wide)) return false;
    HANDLE handle =
        openRelative(handleOf(handle_), wide, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    CloseHandle(handle);
    return true;
}

bool FolderHandle::rename(const std::string& name, const FolderHandle& to, const std::string& newName) const {
    std::wstring from;
    std::wstring target;
    if (!wideName(name, &from) || !wideName(newName, &target)) return false;
    HANDLE entry = openRelative(handleOf(handle_), from, DELETE, FILE_OPEN, 0, FILE_ATTRIBUTE_NORMAL,
                                FinalLink::AsItself);
    if (entry == INVALID_HANDLE_VALUE) return failWithLastError();
    const bool renamed = renameOpenEntry(entry, handleOf(to.handle_), target, true);
    const DWORD error = GetLastError();
    CloseHandle(entry);
    return renamed || FileError::fail(static_cast<int>(error));
}

bool FolderHandle::removeFile(const std::string& name) const {
    std::wstring wide;
    if (!wideName(name, &wide)) return false;
    HANDLE entry = openForRemoval(handleOf(handle_), wide);
    if (entry == INVALID_HANDLE_VALUE) return failWithLastError();
    DWORD attributes = 0;
    bool removed = attributesOf(entry, &attributes);
    if (removed && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        SetLastError(kErrorDirectoryNotSupported);
        removed = false;
    }
    if (removed) removed = deleteOpenEntry(entry);
    const DWORD error = GetLastError();
    CloseHandle(entry);
    return removed || FileError::fail(static_cast<int>(error));
}

bool FolderHandle::removeTree(const std::string& name, RemovalFailure* failure) const {
    std::wstring wide;
    if (!wideName(name, &wide)) {
        if (failure) *failure = {RemovalFailure::Step::Inspect, {name}, FileError::last()};
        return false;
    }
    std::vector<std::string> trail;
    return removeEntry(handleOf(handle_), wide, name, &trail, failure);
}

bool FolderHandle::setMode(unsigned) const {
    // The read-only attribute means nothing for a folder (the shell reads it
    // as "customised"): there is nothing to set.
    return true;
}

bool FolderHandle::setModeOf(const std::string& path, unsigned mode) const {
    std::wstring wide;
    if (!wideName(path, &wide)) return false;
    HANDLE entry = openRelative(handleOf(handle_), wide, FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0,
                                FILE_ATTRIBUTE_NORMAL, FinalLink::AsItself);
    if (entry == INVALID_HANDLE_VALUE) return failWithLastError();
    FileHandle file = FileHandle::adopt(nativeOf(entry));
    return file.setMode(mode);
}

bool FolderHandle::writable() const {
    // The system's own access check: the folder opened again, asking to add
    // files and folders to it.
    HANDLE handle = openRelative(handleOf(handle_), std::wstring(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                 FILE_OPEN, FILE_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, FinalLink::AsItself);
    if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
    CloseHandle(handle);
    return true;
}

std::uint64_t FolderHandle::mountIdentity() const {
    // A rename works within one volume; its serial number tells volumes
    // apart. The bit above it keeps a serial of 0 from reading as unknown.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(handle_), &info)) return 0;
    return static_cast<std::uint64_t>(info.dwVolumeSerialNumber) | (1ULL << 32);
}

bool FolderHandle::freeSpace(Space* space) const {
    const std::wstring path = finalPathOf(handleOf(handle_));
    if (path.empty()) return failWithLastError();
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW((path + L"\\").c_str(), &available, nullptr, nullptr))
        return failWithLastError();
    space->bytes = available.QuadPart;
    // NTFS and its relatives have no fixed number of entries.
    space->inodes = 0;
    space->inodesLimited = false;
    return true;
}

}  // namespace engine
