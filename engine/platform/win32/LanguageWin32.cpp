// Win32: the user's default locale name ("zh-CN"), whose language part the
// portable code reads.
#include <windows.h>

#include "engine/platform/Language.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

std::string userLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return "";
    return narrow(std::wstring(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace engine
