// Win32: LockFileEx on the lock file. Such locks belong to the handle, so two
// opens in one process exclude each other, and they go with the process.
// Windows locks are mandatory: the lock is taken on a byte far past any text
// the holder publishes, so that others can still read that text. A named
// mutex of the session, named after the folder, serialises replacing an
// obstacle at the lock path (the system releases it when a holder dies).
//
// A handle goes through the header's int as its low 32 bits, which is all a
// Windows handle carries on 64-bit systems too (sign-extended back).
#include <windows.h>

#include <winternl.h>

#include <cstdio>

#include "engine/platform/FileError.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/InstanceLock.h"
#include "engine/platform/win32/FileKind.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/NtFile.h"
#include "engine/platform/win32/WideText.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

// Opening, locking and finding the name still ours; more rounds mean
// someone keeps swapping the lock file.
constexpr int kAttempts = 3;
// The folder's mutex is held by a launcher only while it puts one file in
// place; waiting longer than this means another program holds it.
constexpr DWORD kFolderLockWaitMs = 2000;
constexpr std::size_t kPublishedLimit = 256;
// Where the lock lies: past the end of any file, so that nothing read or
// written at the start ever meets it.
constexpr DWORD kLockOffsetHigh = 0x40000000;
constexpr const char* kFreshSuffix = ".new";

int toInt(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE fromInt(int value) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value));
}

std::string systemText(DWORD code) {
    return FileError::fromSystem(static_cast<int>(code)).text();
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + (slash == 2 && path[1] == ':' ? 1 : 0));
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileInformationByHandle(handle, info) != 0;
}

// Whether the path names the open file itself.
bool sameFile(HANDLE handle, const std::string& path) {
    const std::wstring wide = windowsPath(path);
    HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open, found;
    const bool same = identityOf(handle, &open) && identityOf(named, &found) &&
                      open.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == found.nFileIndexHigh &&
                      open.nFileIndexLow == found.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// The session-wide mutex of the folder holding the lock file, named after
// its path as the system spells it (case folded: one folder, one name).
HANDLE folderMutex(const std::string& folder) {
    std::wstring key = windowsPath(folder);
    const FolderHandle handle = FolderHandle::open(folder);
    if (handle.valid()) {
        wchar_t final[1024];
        const DWORD length =
            GetFinalPathNameByHandleW(handleOf(handle.native()), final, 1024, VOLUME_NAME_DOS);
        if (length > 0 && length < 1024) key.assign(final, length);
    }
    CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    // FNV-1a of the name: object names may not hold backslashes.
    unsigned long long hash = 1469598103934665603ULL;
    for (wchar_t c : key) {
        hash ^= static_cast<unsigned short>(c);
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\Lornfell.lock.%016llx", hash);
    return CreateMutexW(nullptr, FALSE, name);
}

}  // namespace

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::release() {
    if (handle_.valid()) CloseHandle(handleOf(handle_));
    handle_ = NativeHandle();
}

int InstanceLock::openRegular(const std::string& path, std::string* obstacle) {
    obstacle->clear();
    const std::wstring wide = windowsPath(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a reparse
    // point opens as itself and is refused below. A file we may read but not
    // write (another user's, a read-only medium) locks all the same.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD createFailure = ERROR_SUCCESS;
    if (handle == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT)) {
        createFailure = GetLastError();
        handle = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    // Nothing there and nothing can be made: why it could not be made.
    const DWORD failure = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND &&
                                  createFailure != ERROR_SUCCESS
                              ? createFailure
                              : GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD attributes = 0;
        if (GetFileType(handle) == FILE_TYPE_DISK && attributesOf(handle, &attributes) &&
            (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0)
            return toInt(handle);
        CloseHandle(handle);
    }
    const std::string kind = fileKindAt(path);
    if (kind == "a regular file") {
        *obstacle = "a file that cannot be opened (" + systemText(failure) + ")";
    } else if (!kind.empty()) {
        *obstacle = kind;
    } else {
        SetLastError(failure);
    }
    return -1;
}

int InstanceLock::replaceObstacle(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    const std::string fresh = name + kFreshSuffix;
    const FolderHandle folderHandle = FolderHandle::open(folder);
    if (!folderHandle.valid()) {
        error_ = "cannot open the folder " + folder + ": " + FileError::last().text();
        return -1;
    }
    HANDLE mutex = folderMutex(folder);
    const DWORD waited = mutex ? WaitForSingleObject(mutex, kFolderLockWaitMs) : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        error_ = "cannot lock the folder " + folder + ": " +
                 (waited == WAIT_TIMEOUT ? std::string("another program holds its lock")
                                         : systemText(GetLastError()));
        if (mutex) CloseHandle(mutex);
        return -1;
    }
    auto done = [mutex](int result) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return result;
    };
    auto fail = [&](const std::string& reason) {
        error_ = reason;
        return done(-1);
    };
    // Another launcher may have replaced it while we waited for the folder.
    std::string obstacle;
    int fd = openRegular(path, &obstacle);
    if (fd >= 0) return done(fd);
    if (obstacle.empty()) return fail("cannot open " + path + ": " + systemText(GetLastError()));

    const HANDLE parent = handleOf(folderHandle.native());
    const std::wstring wideName = widen(name);
    const std::wstring wideFresh = widen(fresh);
    // What is in the way, as itself: a link is never followed.
    HANDLE old =
        openRelative(parent, wideName, DELETE, FILE_OPEN, 0, FILE_ATTRIBUTE_NORMAL, FinalLink::AsItself);
    DWORD attributes = 0;
    if (old == INVALID_HANDLE_VALUE || !attributesOf(old, &attributes)) {
        const DWORD error = GetLastError();
        if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
        return fail(path + " is " + obstacle + " and cannot be replaced: " + systemText(error));
    }
    // A rename replaces a file or a file's link, never a folder: a folder, or
    // a junction, goes first, and a folder only when it is empty (the
    // system refuses one that is not).
    const bool folderLike = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folderLike && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        std::vector<std::string> entries;
        const FolderHandle inside = folderHandle.openFolder(name);
        if (!inside.valid() || !inside.list(&entries) || !entries.empty()) {
            CloseHandle(old);
            return fail(path + " is a folder that is not empty; it is left as it is");
        }
    }

    folderHandle.removeFile(fresh);
    HANDLE created = openRelative(parent, wideFresh, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_CREATE,
                                  FILE_NON_DIRECTORY_FILE);
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(old);
        return fail(path + " is " + obstacle + " and cannot be replaced: cannot create " + folder + "/" +
                    fresh + ": " + systemText(error));
    }
    bool placed = !folderLike || deleteOpenEntry(old);
    DWORD error = placed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(old);
    if (placed) {
        placed = renameOpenEntry(created, parent, wideName, true);
        if (!placed) error = GetLastError();
    }
    if (!placed) {
        deleteOpenEntry(created);
        CloseHandle(created);
        return fail(path + " is " + obstacle + " and cannot be replaced: " + systemText(error));
    }
    replaced_ = obstacle;
    return done(toInt(created));
}

InstanceLock::Result InstanceLock::acquire(const std::string& path) {
    release();
    error_.clear();
    replaced_.clear();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string obstacle;
        int fd = openRegular(path, &obstacle);
        if (fd < 0 && obstacle.empty()) {
            const DWORD failure = GetLastError();
            error_ = "cannot open " + path + ": " + systemText(failure);
            return failure == ERROR_WRITE_PROTECT || failure == ERROR_ACCESS_DENIED ? Result::NotWritable
                                                                                   : Result::Unavailable;
        }
        if (fd < 0 && (fd = replaceObstacle(path)) < 0) return Result::Unavailable;

        HANDLE handle = fromInt(fd);
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD failure = GetLastError();
            CloseHandle(handle);
            if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_SHARING_VIOLATION)
                return Result::HeldElsewhere;
            error_ = "cannot lock " + path + ": " + systemText(failure);
            return Result::Unavailable;
        }
        // A lock on a file that lost the name excludes nobody: the name was
        // given to another file between our open and our lock.
        if (!sameFile(handle, path)) {
            CloseHandle(handle);
            continue;
        }
        handle_ = nativeOf(handle);
        // What an earlier holder published is not ours to show. (A lock file
        // we may only read keeps it; a reader then finds that window gone.)
        LARGE_INTEGER size{};
        if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) publish(std::string());
        return Result::Acquired;
    }
    error_ = path + " keeps being replaced by another program";
    return Result::Unavailable;
}

bool InstanceLock::publish(const std::string& text) {
    if (!handle_.valid()) return false;
    HANDLE handle = handleOf(handle_);
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        DWORD written = 0;
        if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, &at) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

std::string InstanceLock::readPublished(const std::string& path) {
    const std::wstring wide = windowsPath(path);
    HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    DWORD attributes = 0;
    if (GetFileType(handle) == FILE_TYPE_DISK && attributesOf(handle, &attributes) &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
        char buffer[kPublishedLimit];
        OVERLAPPED at{};
        DWORD got = 0;
        if (ReadFile(handle, buffer, sizeof buffer, &got, &at) && got > 0) text.assign(buffer, got);
    }
    CloseHandle(handle);
    return text;
}

}  // namespace engine
