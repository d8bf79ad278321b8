#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "engine/platform/FolderHandle.h"
#include "engine/platform/win32/WindowsPath.h"

namespace testsupport {

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it (links unfollowed) when the test ends. Paths are the
// engine's: UTF-8 with '/' separators.
class Win32TestFolder {
public:
    Win32TestFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        const std::string base = engine::enginePath(std::wstring(temp, length));
        for (unsigned attempt = 0; path_.empty(); ++attempt) {
            const std::string candidate = base + "lornfell-test-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(GetTickCount()) + "-" +
                                          std::to_string(attempt);
            if (CreateDirectoryW(engine::windowsPath(candidate).c_str(), nullptr)) path_ = candidate;
        }
    }
    ~Win32TestFolder() {
        const std::size_t slash = path_.rfind('/');
        engine::FolderHandle::open(path_.substr(0, slash)).removeTree(path_.substr(slash + 1));
    }
    Win32TestFolder(const Win32TestFolder&) = delete;
    Win32TestFolder& operator=(const Win32TestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to a new file at path (UTF-8), replacing one there.
inline bool writeWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(engine::windowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    return CloseHandle(file) && ok;
}

// The whole file at path; empty when it cannot be read.
inline std::string readWholeFile(const std::string& path) {
    HANDLE file = CreateFileW(engine::windowsPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

inline bool existsAt(const std::string& path) {
    return GetFileAttributesW(engine::windowsPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes link a reparse point to the folder target: a junction, or a
// symbolic link where the system refuses junctions. False when the system
// makes neither (then the caller skips what needs one).
inline bool makeFolderLink(const std::string& link, const std::string& target) {
    const std::wstring wideLink = engine::windowsPath(link);
    const std::wstring wideTarget = engine::windowsPath(target);
    if (CreateDirectoryW(wideLink.c_str(), nullptr)) {
        HANDLE folder = CreateFileW(wideLink.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (folder != INVALID_HANDLE_VALUE) {
            // REPARSE_DATA_BUFFER of a mount point: tag, lengths, then the
            // substitute name ("\??\C:\...") and the print name, each ended
            // by a NUL.
            const std::wstring substitute = L"\\??\\" + wideTarget;
            const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
            const USHORT printBytes = static_cast<USHORT>(wideTarget.size() * sizeof(wchar_t));
            std::string buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, '\0');
            auto put16 = [&buffer](std::size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
            const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
            std::memcpy(&buffer[0], &tag, 4);
            put16(4, static_cast<USHORT>(buffer.size() - 8));
            put16(8, 0);
            put16(10, substituteBytes);
            put16(12, static_cast<USHORT>(substituteBytes + 2));
            put16(14, printBytes);
            std::memcpy(&buffer[16], substitute.data(), substituteBytes);
            std::memcpy(&buffer[16 + substituteBytes + 2], wideTarget.data(), printBytes);
            DWORD returned = 0;
            const bool set =
                DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer[0],
                                static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
            CloseHandle(folder);
            if (set) return (GetFileAttributesW(wideLink.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        }
        RemoveDirectoryW(wideLink.c_str());
    }
    const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged))
        return false;
    const DWORD attributes = GetFileAttributesW(wideLink.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace testsupport
