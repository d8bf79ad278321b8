// Win32: the shell's known folders.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "engine/platform/SpecialFolders.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

// The folder with a trailing '/', or empty when the shell has none.
std::string knownFolder(REFKNOWNFOLDERID id, DWORD flags) {
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) folder = enginePath(path);
    // Freed on failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    // "C:/Data" becomes "C:/Data/", while a drive root that already ends in '/' is left alone.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(windowsPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string desktopFolder() {
    // DONT_VERIFY lets the shell name a folder that does not exist, so isFolder decides.
    const std::string folder = knownFolder(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY);
    return !folder.empty() && isFolder(folder) ? folder : std::string();
}

std::string applicationMenuFolder() {
    // KF_FLAG_CREATE has the shell make a missing folder; the check below still covers a failure.
    const std::string folder = knownFolder(FOLDERID_Programs, KF_FLAG_CREATE);
    return !folder.empty() && isFolder(folder) ? folder : std::string();
}

std::string userStateFolder() {
    // Unlike the two above, the result is not checked: the folder may not exist yet.
    return knownFolder(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY);
}

}  // namespace engine
