/*
 * Converts paths by combining the UTF-8/UTF-16 conversion with a swap of separators.
 */
#include "engine/platform/win32/WindowsPath.h"

#include <algorithm>

#include "engine/platform/win32/WideText.h"

namespace engine {

std::wstring windowsPath(const std::string& path, bool* ok) {
    std::wstring wide = widen(path, ok);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string enginePath(const std::wstring& path) {
    std::wstring plain = path;
    // Tested before the shorter prefix, which it also starts with: otherwise \\?\UNC\server would
    // become UNC/server.
    if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        plain = L"\\\\" + plain.substr(8);
    } else if (plain.compare(0, 4, L"\\\\?\\") == 0) {
        plain = plain.substr(4);
    }
    // A lone surrogate in the path yields an empty result.
    std::string text = narrow(plain);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace engine
