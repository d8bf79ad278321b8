#pragma once

#include <string>

namespace engine {

// Whether text is an address as the system's own address parser reads it:
// a dotted quad of four decimal numbers (no shorter or octal forms), or an
// IPv6 address without brackets, zone or port.
bool isIpv4Literal(const std::string& text);
bool isIpv6Literal(const std::string& text);

}  // namespace engine
