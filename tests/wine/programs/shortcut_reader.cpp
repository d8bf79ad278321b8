// Reads the launcher's shortcuts back through the shell, the way Windows
// itself would open them: "Lornfell.lnk" on the desktop and in the Start
// menu's Programs folder. Prints, in UTF-8, one "<where>.<field>=<value>"
// line per field (path, target, arguments, folder, icon), or
// "<where>.missing=<path>" when the link is not there.
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

// Converts in two passes, the first only measuring. The explicit length keeps a terminator out of
// the count: "é" gives a size of 2.
std::string utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                        nullptr);
    return out;
}

void print(const char* where, const char* field, const std::wstring& value) {
    std::printf("%s.%s=%s\n", where, field, utf8(value).c_str());
}

// Each failure prints its own line and returns, so a problem with one shortcut does not stop the
// other from being read.
void readLink(const char* where, REFKNOWNFOLDERID folderId) {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(folderId, 0, nullptr, &folder))) {
        std::printf("%s.error=no folder\n", where);
        return;
    }
    const std::wstring path = std::wstring(folder) + L"\\Lornfell.lnk";
    CoTaskMemFree(folder);
    // Checked before the shell is involved, so that an absent link is told apart from one that
    // cannot be loaded.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        print(where, "missing", path);
        return;
    }
    print(where, "path", path);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        std::printf("%s.error=no shell link object\n", where);
        return;
    }
    IPersistFile* file = nullptr;
    // Both interfaces belong to one object: loading through IPersistFile fills the fields that
    // IShellLinkW returns below.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 4] = {};
        int icon = 0;
        if (SUCCEEDED(link->GetPath(text, MAX_PATH * 4, nullptr, 0))) print(where, "target", text);
        // The buffer is shared by all fields. Clearing it keeps a call that succeeds without
        // writing from repeating the previous value.
        text[0] = 0;
        // The raw form keeps environment variables such as %ProgramFiles% as stored, without
        // expanding them.
        if (SUCCEEDED(link->GetPath(text, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) print(where, "raw", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 4))) print(where, "arguments", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 4))) print(where, "folder", text);
        text[0] = 0;
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 4, &icon))) print(where, "icon", text);
    } else {
        std::printf("%s.error=cannot load\n", where);
    }
    // Null when the interface query failed; the link itself exists on either path.
    if (file) file->Release();
    link->Release();
}

}  // namespace

int main() {
    // COM must be up on this thread before readLink creates the shell link object.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    readLink("desktop", FOLDERID_Desktop);
    readLink("programs", FOLDERID_Programs);
    std::fflush(stdout);
    CoUninitialize();
    // Zero even when a link is missing or unreadable; the printed lines carry the result.
    return 0;
}
