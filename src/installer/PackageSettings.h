#pragma once

#include <optional>
#include <string>

#include "src/installer/Sha256Digest.h"

namespace engine::extension {

// The two values a deploying studio supplies: the host that serves the game
// package (host name with an optional port) and the SHA-256 digest published
// with the package, as 64 hexadecimal digits. Both are baked in at build time
// (LORNFELL_PACKAGE_HOST, LORNFELL_PACKAGE_SHA256) and environment variables
// of the same names override them at run time.
class PackageSettings {
public:
    static std::string packageHost();
    // "http://" + host + the package's path; empty when the host is missing
    // or refused (see packageHostProblem).
    static std::string packageUrl();
    // Why packageUrl() is empty, naming the setting; empty when it is not.
    static std::string packageHostProblem();
    // Why `host` is not a host name, an IPv4 address or a bracketed IPv6
    // address with an optional port (1-65535); empty when it is one. User
    // information, paths, queries, fragments, spaces and control characters
    // are refused: nothing but the package path is ever fetched, and no
    // credential goes out over plain HTTP. The value itself is never quoted,
    // since it may hold a secret.
    static std::string hostProblem(const std::string& host);
    // The digest text as configured (may be malformed or empty).
    static std::string expectedDigestText();
    // The parsed digest; none when the setting is not exactly 64 hex digits.
    static std::optional<Sha256Digest> expectedDigest();

    static std::optional<Sha256Digest> parseDigest(const std::string& text);

    // One line for the log: both values in effect and where each comes from,
    // "Package host <host> (built in); package digest <hex> (from
    // LORNFELL_PACKAGE_SHA256)". A refused host reads "refused", never its
    // text; a missing value reads "none".
    static std::string describe();
};

}  // namespace engine::extension
