// Win32: the module's file name, the command line as the system splits it,
// and the file version of the module's version block.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "engine/platform/Executable.h"
#include "engine/platform/win32/WideText.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

std::wstring moduleFileName() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0) return std::wstring();
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        // Cut short: a longer buffer, up to the longest path there is.
        if (name.size() >= 32768) return std::wstring();
        name.resize(name.size() * 2);
    }
}

}  // namespace

std::string executablePath() {
    return enginePath(moduleFileName());
}

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(split[i]));
    LocalFree(split);
    return arguments;
}

std::string executableVersion() {
    const std::wstring module = moduleFileName();
    DWORD ignored = 0;
    const DWORD size = module.empty() ? 0 : GetFileVersionInfoSizeW(module.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (size == 0 || !GetFileVersionInfoW(module.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
        // An executable built without a version block still knows the
        // version it was built as.
#ifdef LORNFELL_VERSION_STRING
        return formatFourPartVersion(LORNFELL_VERSION_STRING);
#else
        return "";
#endif
    }
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS));
    return text;
}

}  // namespace engine
