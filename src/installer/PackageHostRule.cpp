/*
 * Checks a package host string in stages and returns the first problem found as a sentence, or an
 * empty string when none is left. The character scans run first, so the later split into name and
 * port sees no spaces, slashes or user information. A leading bracket then decides the path:
 * bracketed text goes to the IPv6 check, the rest through the label rules. The functions share no
 * state.
 */
#include "src/installer/PackageHostRule.h"

#include <cctype>

#include "engine/platform/AddressLiteral.h"

namespace engine::extension {

namespace {

constexpr const char* kHostSetting = "LORNFELL_PACKAGE_HOST";
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;
constexpr long kMaxPort = 65535;

bool isHostNameLabel(const std::string& label) {
    if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-')
        return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // may hold.
    for (unsigned char c : label) {
        if (!std::isalnum(c) && c != '-') return false;
    }
    return true;
}

bool isHostName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName) return false;
    bool allNumeric = true;
    std::size_t start = 0;
    // Each pass takes one label. The last one runs to the end of the name, so "a..b" and "a." both
    // yield an empty label and are refused.
    for (;;) {
        std::size_t dot = name.find('.', start);
        std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!isHostNameLabel(label)) return false;
        if (label.find_first_not_of("0123456789") != std::string::npos) allNumeric = false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // All-digit names are addresses: only the dotted quad is taken, not the
    // shorter or octal forms resolvers would read differently.
    if (allNumeric) {
        return engine::isIpv4Literal(name);
    }
    return true;
}

bool isPort(const std::string& text) {
    // The five-digit cap keeps std::stol from throwing on overflow; "99999" gets through here and
    // fails the range test below. Leading zeros pass, so "00080" counts as 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long port = std::stol(text);
    return port >= 1 && port <= kMaxPort;
}

}  // namespace

std::string packageHostProblem(const std::string& host) {
    const std::string setting = kHostSetting;
    if (host.empty()) return "no package host is set (" + setting + ")";
    for (unsigned char c : host) {
        if (c < 0x20 || c == 0x7f) return setting + " is refused: it holds a control character";
    }
    struct Refusal {
        const char* characters;
        const char* what;
    } const refusals[] = {
        {" ", "a space"}, {"@", "user information"}, {"/\\", "a path"}, {"?", "a query"}, {"#", "a fragment"},
    };
    // Table order, not position in the text, picks the reason: "a/b@c" is reported for user
    // information.
    for (const auto& refusal : refusals) {
        if (host.find_first_of(refusal.characters) != std::string::npos)
            return setting + " is refused: it holds " + refusal.what;
    }
    std::string name = host;
    std::string port;
    bool bracketed = false;
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos)
            return setting + " is refused: its IPv6 address has no closing bracket";
        name = host.substr(1, close - 1);
        bracketed = true;
        const std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return setting + " is refused: only a port may follow the IPv6 address";
            port = rest.substr(1);
            if (!isPort(port)) return setting + " is refused: its port is not a number from 1 to 65535";
        }
    } else {
        // Splitting at the first colon makes an unbracketed "::1" fail as a bad port, ":1". A bare
        // trailing colon fails too, as its port is empty.
        const std::size_t colon = host.find(':');
        if (colon != std::string::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (!isPort(port)) return setting + " is refused: its port is not a number from 1 to 65535";
        }
    }
    if (bracketed) {
        if (!engine::isIpv6Literal(name))
            return setting + " is refused: the bracketed part is not an IPv6 address";
    } else if (!isHostName(name)) {
        return setting + " is refused: it is not a host name, an IPv4 address or a bracketed IPv6 address";
    }
    return std::string();
}

}  // namespace engine::extension
