// Win32: the shell opens the URL with the handler registered for its scheme.
// The shell also opens files and starts programs given a path, so only text
// of the form scheme:rest reaches it, and never the file scheme.
#include <windows.h>
// After windows.h: these need its types.
#include <objbase.h>
#include <shellapi.h>

#include <cctype>

#include "engine/base/Log.h"
#include "engine/platform/UrlOpener.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

namespace {

// The URL's scheme in lower case, or empty when the text starts with none. A
// single letter before the colon is a drive ("C:\..."), not a scheme.
std::string schemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2) return "";
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool allowed =
            std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed || c >= 0x80) return "";
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

}  // namespace

bool openUrl(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme.empty() || scheme == "file") {
        log("openUrl: refused to hand \"%s\" to the shell: it is no web address", url.c_str());
        return false;
    }
    bool ok = true;
    const std::wstring wide = widen(url, &ok);
    if (!ok) {
        log("openUrl: the address is not UTF-8");
        return false;
    }
    // Handlers may be shell extensions, which need COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    // Values above 32 mean success; the rest are error codes.
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        log("openUrl: no handler took \"%s\" (error %d)", url.c_str(), static_cast<int>(code));
        return false;
    }
    return true;
}

}  // namespace engine
