#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/installer/Sha256Digest.h"
#include "src/installer/UpdateKey.h"

namespace engine::extension {

// What a studio publishes next to its package to offer an update, signed with
// its Ed25519 key. The text is UTF-8, every line ends in "\n" (the last one
// too, no "\r"), and holds exactly these lines in this order, each a key and
// its value separated by one space:
//
//   lornfell-update 1
//   version 2
//   package /vivizizov/1982/lorn_v2.zip
//   size 128561199
//   sha256 <64 lower-case hexadecimal digits>
//   expires 2027-01-15T00:00:00Z
//
// The first line tags the format (version 1 of it). Numbers are decimal
// digits without sign or leading zero, fitting in 64 bits; version is at
// least 1, size more than 0. The package path is absolute on the package
// host: it starts with '/', holds only [A-Za-z0-9._~/-], no "..", no "//",
// does not end in '/', and is at most 512 bytes. expires is exactly
// YYYY-MM-DDTHH:MM:SSZ, a valid date and time in UTC. Anything else (a line
// more or less, another order, an unknown key, a trailing space) is refused:
// the text is signed, so it has exactly one spelling.
struct UpdateManifest {
    uint64_t version = 0;     // >= 1
    std::string packagePath;  // absolute path on the package host
    uint64_t size = 0;        // bytes of the package, > 0
    Sha256Digest sha256{};
    int64_t expires = 0;  // seconds since the epoch (UTC)

    // Parses the manifest text; none with *why (the line number and what is
    // wrong) on anything unexpected.
    static std::optional<UpdateManifest> parse(const std::string& text, std::string* why);
};

// The whole check of a fetched manifest: the signature over the exact bytes
// of text, then parse, then the expiry against now (seconds since the epoch):
// expired when now >= expires. None with *why ("the manifest's signature does
// not verify: ...", "the manifest expired at 2026-12-01T00:00:00Z",
// "line 3: ...").
std::optional<UpdateManifest> verifiedManifest(const std::string& text, const std::string& signature,
                                               const Ed25519PublicKey& key, int64_t now, std::string* why);

// A moment as the manifest writes it: YYYY-MM-DDTHH:MM:SSZ.
std::string manifestTimeText(int64_t secondsSinceEpoch);

}  // namespace engine::extension
