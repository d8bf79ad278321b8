// Win32: shell links through IShellLinkW, saved by IPersistFile beside the
// final name and moved over it, so an existing shortcut is replaced whole or
// not at all. The link starts the program in its own folder; its icon is the
// picture given when that is one the shell shows (an icon file or a
// program's), else the program's own.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cctype>

#include "engine/base/Log.h"
#include "engine/platform/FileError.h"
#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

// COM for this thread for one shortcut, in the apartment the thread has
// when it has one already.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

template <typename T>
void releaseInterface(T*& pointer) {
    if (pointer) pointer->Release();
    pointer = nullptr;
}

bool showsAsIcon(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ico" || extension == ".exe" || extension == ".dll";
}

std::string hresultText(HRESULT result) {
    return FileError::fromSystem(static_cast<int>(HRESULT_CODE(result))).text();
}

}  // namespace

std::string shortcutFileName(const std::string& title) {
    return title + ".lnk";
}

bool createShortcut(const Shortcut& shortcut, const std::string& linkPath) {
    bool ok = false;
    const std::wstring target = windowsPath(shortcut.target, &ok);
    const std::wstring link = ok ? windowsPath(linkPath, &ok) : std::wstring();
    const std::wstring icon = ok ? windowsPath(shortcut.iconPath, &ok) : std::wstring();
    if (!ok || target.empty() || link.empty()) {
        log("createShortcut: %s cannot be written as a shortcut (not UTF-8)", shortcut.target.c_str());
        return false;
    }
    const std::size_t slash = target.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash);
    const std::wstring temporary = link + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";

    ComScope com;
    if (!com.usable()) {
        log("createShortcut: cannot write %s: COM is not available", linkPath.c_str());
        return false;
    }
    IShellLinkW* shellLink = nullptr;
    IPersistFile* file = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&shellLink));
    if (SUCCEEDED(result)) result = shellLink->SetPath(target.c_str());
    if (SUCCEEDED(result) && !folder.empty()) result = shellLink->SetWorkingDirectory(folder.c_str());
    if (SUCCEEDED(result) && !icon.empty() && showsAsIcon(shortcut.iconPath))
        result = shellLink->SetIconLocation(icon.c_str(), 0);
    if (SUCCEEDED(result))
        result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Save(temporary.c_str(), FALSE);
    releaseInterface(file);
    releaseInterface(shellLink);
    if (FAILED(result)) {
        DeleteFileW(temporary.c_str());
        log("createShortcut: cannot write %s: %s", linkPath.c_str(), hresultText(result).c_str());
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), link.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        log("createShortcut: cannot write %s: %s", linkPath.c_str(),
            FileError::fromSystem(static_cast<int>(error)).text().c_str());
        return false;
    }
    return true;
}

}  // namespace engine
