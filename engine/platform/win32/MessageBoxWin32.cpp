// Win32: a modal system message box with no owner window (it may come up
// before the launcher's window exists, or after it is gone). The log keeps
// the text too, for a report when nobody read the box.
#include <windows.h>

#include "engine/base/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

void showMessageBox(const std::string& text, const std::string& caption) {
    log("%s: %s", caption.c_str(), text.c_str());
    // Text that is not UTF-8 (a system message in the ANSI code page) still
    // shows: its bytes become the replacement character instead of nothing.
    auto wide = [](const std::string& utf8) {
        bool ok = true;
        std::wstring converted = widen(utf8, &ok);
        if (ok) return converted;
        const int length = static_cast<int>(utf8.size());
        const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
        converted.assign(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
        if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &converted[0], needed);
        return converted;
    };
    // Foreground: a box from a program whose window is hidden or gone would
    // otherwise open behind other windows, waiting unseen.
    MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_SETFOREGROUND);
}

}  // namespace engine
