// Win32: a handle with FILE_APPEND_DATA only, so every write lands at the end
// as one piece whoever else appends; rotation renames the open file itself
// (through its folder's handle) to "<path>.1"; the file index read through
// handles tells when another process rotated it away. Every open shares
// delete access, or no launcher could rotate a file another one writes.
#include <windows.h>

#include "engine/platform/FileError.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/LogFile.h"
#include "engine/platform/win32/FileKind.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/NtFile.h"
#include "engine/platform/win32/WideText.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string systemText(DWORD code) {
    return FileError::fromSystem(static_cast<int>(code)).text();
}

std::size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// Creates every missing folder above the file. Folders that exist keep
// their access control lists; new ones inherit their parent's.
bool makeParentFolders(const std::string& path, std::string& error) {
    const std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos || slash == 0) return true;
    std::string failedAt;
    if (FolderHandle::makeFolders(path.substr(0, slash), 0700, &failedAt)) return true;
    error = "cannot create " + failedAt + ": " + FileError::last().text();
    return false;
}

// What sits at a path that is not a regular file, for the error text.
std::string describeNonRegular(const std::string& path) {
    const std::string kind = fileKindAt(path);
    if (kind.empty() || kind == "a regular file") return path + " cannot be opened as a regular file";
    return path + " is " + kind + ", not a regular file";
}

struct Identity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const Identity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool identityOfHandle(HANDLE handle, Identity* identity, std::int64_t* size = nullptr,
                      DWORD* links = nullptr) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    if (size) *size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (links) *links = info.nNumberOfLinks;
    return true;
}

// Whether name holds the file with this identity, as itself (a link there
// is not followed).
bool holds(const std::string& name, const Identity& identity) {
    const std::wstring wide = windowsPath(name);
    HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    Identity found;
    const bool same = identityOfHandle(named, &found) && found == identity;
    CloseHandle(named);
    return same;
}

bool deletePending(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           (standard.DeletePending || standard.NumberOfLinks == 0);
}

}  // namespace

LogFile::~LogFile() {
    if (handle_.valid()) CloseHandle(handleOf(handle_));
}

bool LogFile::open(const std::string& path, std::size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_.valid()) CloseHandle(handleOf(handle_));
    handle_ = NativeHandle();
    path_ = path;
    limit_ = limit;
    error_.clear();
    if (!makeParentFolders(path, error_)) return false;
    return openLocked();
}

bool LogFile::openLocked() {
    bool ok = false;
    const std::wstring wide = windowsPath(path_, &ok);
    if (!ok || wide.empty()) {
        error_ = "cannot open " + path_ + ": " + systemText(ERROR_INVALID_NAME);
        return false;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a reparse
    // point opens as itself and is refused below, as is a pipe or a device.
    // DELETE lets the rotation rename the open file.
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    HANDLE handle = CreateFileW(wide.c_str(), access | DELETE, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        const std::string kind = fileKindAt(path_);
        error_ = !kind.empty() && kind != "a regular file"
                     ? describeNonRegular(path_)
                     : "cannot open " + path_ + ": " + systemText(failure);
        return false;
    }
    DWORD attributes = 0;
    if (GetFileType(handle) != FILE_TYPE_DISK || !attributesOf(handle, &attributes) ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        error_ = describeNonRegular(path_);
        return false;
    }
    handle_ = nativeOf(handle);
    return true;
}

bool LogFile::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle_.valid();
}

std::string LogFile::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

std::string LogFile::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool LogFile::followRotationLocked(std::int64_t* size) {
    // Another process may have rotated the file: our handle then writes to
    // "<path>.1", or to a file on its way out when it rotated twice.
    // Whatever else the name comes to hold (a pipe, a file put there by hand)
    // is no reason to leave our file.
    Identity open;
    if (!identityOfHandle(handleOf(handle_), &open, size)) {
        error_ = "cannot read the size of " + path_ + ": " + systemText(GetLastError());
        return false;
    }
    const bool rotated =
        deletePending(handleOf(handle_)) || (!holds(path_, open) && holds(path_ + ".1", open));
    if (rotated) {
        CloseHandle(handleOf(handle_));
        handle_ = NativeHandle();
        if (!openLocked()) return false;
        if (!identityOfHandle(handleOf(handle_), &open, size)) {
            error_ = "cannot read the size of " + path_ + ": " + systemText(GetLastError());
            return false;
        }
    }
    return true;
}

bool LogFile::rotateLocked() {
    // Only our own file is renamed; when the name holds another one by now,
    // that one simply becomes the file we write to.
    Identity open;
    const bool ours = identityOfHandle(handleOf(handle_), &open) && holds(path_, open);
    if (ours) {
        const std::size_t slash = lastSeparator(path_);
        const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
        const std::string previous = path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".1";
        const FolderHandle parent = FolderHandle::open(folder);
        if (!parent.valid() ||
            !renameOpenEntry(handleOf(handle_), handleOf(parent.native()), widen(previous), true)) {
            error_ = "cannot rename " + path_ + ": " +
                     (parent.valid() ? systemText(GetLastError()) : FileError::last().text());
            return false;
        }
    }
    CloseHandle(handleOf(handle_));
    handle_ = NativeHandle();
    return openLocked();
}

bool LogFile::write(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!handle_.valid()) return false;
    std::int64_t fileSize = 0;
    if (!followRotationLocked(&fileSize)) return false;
    const std::size_t size = static_cast<std::size_t>(fileSize);
    if (size > 0 && size + length > limit_ && !rotateLocked()) return false;
    while (length > 0) {
        const DWORD piece = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        const bool wrote = WriteFile(handleOf(handle_), text, piece, &written, nullptr) != 0;
        if (!wrote || written == 0) {
            error_ = "cannot write " + path_ + ": " + systemText(wrote ? ERROR_WRITE_FAULT : GetLastError());
            return false;
        }
        text += written;
        length -= written;
    }
    return true;
}

}  // namespace engine
