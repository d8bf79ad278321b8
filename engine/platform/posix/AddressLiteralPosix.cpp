// POSIX: inet_pton takes exactly the dotted quad and the IPv6 text forms.
#include <arpa/inet.h>

#include "engine/platform/AddressLiteral.h"

namespace engine {

bool isIpv4Literal(const std::string& text) {
    in_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIpv6Literal(const std::string& text) {
    in6_addr address;
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace engine
