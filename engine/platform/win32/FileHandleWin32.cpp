// Win32: CreateFileW (or the native relative open) without following a
// reparse point, ReadFile at an OVERLAPPED offset, WriteFile, the end-of-file
// information, FlushFileBuffers and the read-only attribute.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <utility>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/HandleStatus.h"
#include "engine/platform/win32/OpenFile.h"

namespace engine {

namespace {

bool failWithLastError() {
    return FileError::fail(static_cast<int>(GetLastError()));
}

// The C runtime's open flags for an fopen mode.
int runtimeFlagsFor(const char* mode) {
    int flags = std::strchr(mode, 't') ? _O_TEXT : _O_BINARY;
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags |= plus ? _O_RDWR : _O_RDONLY;
            break;
        case 'a':
            flags |= _O_APPEND | (plus ? _O_RDWR : _O_WRONLY);
            break;
        default:
            flags |= plus ? _O_RDWR : _O_WRONLY;
            break;
    }
    return flags;
}

}  // namespace

void FileHandle::release() {
    if (owned_ && valid()) CloseHandle(handleOf(handle_));
    handle_ = NativeHandle();
    owned_ = false;
}

FileHandle FileHandle::open(const std::string& path, Mode mode, unsigned createMode) {
    return openFileIn(nullptr, path, mode, createMode);
}

bool FileHandle::status(FileStatus* status) const {
    return statusOfHandle(handleOf(handle_), status);
}

std::int64_t FileHandle::readAt(void* out, std::size_t size, std::uint64_t offset) const {
    HANDLE handle = handleOf(handle_);
    // A read at an OVERLAPPED offset moves a synchronous handle's position
    // too: it is put back, as the contract promises.
    LARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    const bool seekable = SetFilePointerEx(handle, zero, &position, FILE_CURRENT) != 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // One ReadFile takes a DWORD count; a shorter read is what the caller
    // asks for again anyway.
    const DWORD asked = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    const bool read = ReadFile(handle, out, asked, &got, &at) != 0;
    const DWORD error = read ? ERROR_SUCCESS : GetLastError();
    if (seekable) SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (read || error == ERROR_HANDLE_EOF) return read ? static_cast<std::int64_t>(got) : 0;
    FileError::fail(static_cast<int>(error));
    return -1;
}

bool FileHandle::write(const void* bytes, std::size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), next, piece, &written, nullptr)) return failWithLastError();
        if (written == 0) return FileError::fail(ERROR_WRITE_FAULT);
        next += written;
        size -= written;
    }
    return true;
}

bool FileHandle::truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end) != 0 ||
           failWithLastError();
}

bool FileHandle::sync() {
    return FlushFileBuffers(handleOf(handle_)) != 0 || failWithLastError();
}

bool FileHandle::setMode(unsigned mode) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handleOf(handle_), FileBasicInfo, &basic, sizeof basic))
        return failWithLastError();
    // Folders have no use for the attribute; files become read-only when
    // nobody may write them.
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return true;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(handleOf(handle_), FileBasicInfo, &change, sizeof change) != 0 ||
           failWithLastError();
}

void FileHandle::adviseSequential() const {
    // Windows takes the hint only when the file is opened
    // (FILE_FLAG_SEQUENTIAL_SCAN); its read-ahead finds a sequential reader
    // by itself.
}

bool FileHandle::immutableOrAppendOnly() const {
    // A read-only file cannot be replaced by a rename on Windows.
    FILE_BASIC_INFO basic{};
    return valid() &&
           GetFileInformationByHandleEx(handleOf(handle_), FileBasicInfo, &basic, sizeof basic) != 0 &&
           (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::FILE* FileHandle::releaseToStream(const char* mode) {
    // A borrowed handle is not ours to give away.
    if (!owned_) {
        FileError::fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The stream gets this very handle, so that callers keep naming the
    // file it writes by native() (to empty it, say).
    const int fd = _open_osfhandle(static_cast<intptr_t>(handle_.value()), runtimeFlagsFor(mode));
    if (fd < 0) {
        FileError::fail(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, mode);
    if (!stream) {
        // The runtime owns the handle now and only lets it go by closing
        // it: a copy made first stays this handle's.
        HANDLE copy = INVALID_HANDLE_VALUE;
        const bool kept = DuplicateHandle(GetCurrentProcess(), handleOf(handle_), GetCurrentProcess(), &copy,
                                          0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
        _close(fd);
        handle_ = kept ? nativeOf(copy) : NativeHandle();
        owned_ = kept;
        FileError::fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    handle_ = NativeHandle();
    owned_ = false;
    return stream;
}

bool FileHandle::close() {
    const bool owned = std::exchange(owned_, false);
    const NativeHandle handle = std::exchange(handle_, NativeHandle());
    if (!owned || !handle.valid()) return true;
    return CloseHandle(handleOf(handle)) != 0 || failWithLastError();
}

}  // namespace engine
