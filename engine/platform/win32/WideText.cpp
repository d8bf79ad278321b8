/*
 * Converts between UTF-8 and UTF-16 by calling Win32 twice, first to measure and then to fill a
 * string of exactly that size.
 */
#include "engine/platform/win32/WideText.h"

#include <windows.h>

namespace engine {

std::wstring widen(const std::string& utf8, bool* ok) {
    if (ok) *ok = true;
    // The Win32 call fails on length zero, so without this return valid empty text would be
    // reported as malformed.
    if (utf8.empty()) return std::wstring();
    const int length = static_cast<int>(utf8.size());
    // With an explicit length no terminator is counted: two bytes C3 A9 give one unit.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) {
        if (ok) *ok = false;
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &wide[0], needed);
    return wide;
}

std::string narrow(const std::wstring& utf16, bool* ok) {
    if (ok) *ok = true;
    if (utf16.empty()) return std::string();
    const int length = static_cast<int>(utf16.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0,
                                           nullptr, nullptr);
    // A lone surrogate ends here, because the flag makes the call return 0.
    if (needed <= 0) {
        if (ok) *ok = false;
        return std::string();
    }
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, &text[0], needed, nullptr,
                        nullptr);
    return text;
}

}  // namespace engine
