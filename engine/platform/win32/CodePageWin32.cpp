// Win32: WideCharToMultiByte into the code page, refusing the default
// character it puts for what the code page cannot hold.
#include <windows.h>

#include "engine/platform/CodePage.h"

namespace engine {

std::string encodeInCodePage(unsigned codePage, char32_t codePoint) {
    if (!IsValidCodePage(codePage) || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::string();
    wchar_t units[2];
    int count = 1;
    if (codePoint >= 0x10000) {
        const char32_t rest = codePoint - 0x10000;
        units[0] = static_cast<wchar_t>(0xD800 + (rest >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + (rest & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(codePoint);
    }
    // No code page takes more than four bytes for one character.
    char out[8] = {};
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, units, count, out, sizeof out, nullptr,
                                     &usedDefault);
    // The UTF code pages and a few others take neither the flag nor the
    // question; they also have no default character to put.
    if (length <= 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        usedDefault = FALSE;
        length = WideCharToMultiByte(codePage, 0, units, count, out, sizeof out, nullptr, nullptr);
    }
    if (length <= 0 || usedDefault) return std::string();
    return std::string(out, static_cast<std::size_t>(length));
}

}  // namespace engine
