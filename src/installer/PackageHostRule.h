#pragma once

#include <string>

namespace engine::extension {

// The one definition of what the package host setting may hold: a host name,
// a dotted-quad IPv4 address or a bracketed IPv6 address, then an optional
// port (1-65535). User information, paths, queries, fragments, spaces and
// control characters are refused: nothing but the package path is ever
// fetched, and no credential goes out over plain HTTP. The launcher applies
// it at start; configure runs it too (cmake/CheckPackageHost.cpp), so a
// studio's bad -DLORNFELL_PACKAGE_HOST fails the build before it is made.
//
// Why `host` is refused, naming LORNFELL_PACKAGE_HOST; empty when it is
// taken. The value itself is never quoted, since it may hold a secret.
std::string packageHostProblem(const std::string& host);

}  // namespace engine::extension
