// Win32: InetPtonW, which takes exactly the dotted quad and the IPv6 text
// forms, as inet_pton does elsewhere.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine/platform/AddressLiteral.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

namespace {

bool parses(int family, const std::string& text) {
    bool ok = false;
    const std::wstring wide = widen(text, &ok);
    // An embedded NUL would end the text early for the system.
    if (!ok || wide.empty() || wide.find(L'\0') != std::wstring::npos) return false;
    unsigned char address[16];
    return InetPtonW(family, wide.c_str(), address) == 1;
}

}  // namespace

bool isIpv4Literal(const std::string& text) {
    return parses(AF_INET, text);
}

bool isIpv6Literal(const std::string& text) {
    return parses(AF_INET6, text);
}

}  // namespace engine
