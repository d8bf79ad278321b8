#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "src/installer/Sha256Digest.h"

namespace engine::extension {

// The value forms shared by the update manifest and the launcher's own
// records beside the game. Both are strict: a signed manifest has exactly one
// spelling of each value, and the records are only ever written by the
// launcher.

// Decimal digits only, no sign, no leading zero (except "0" itself), fitting
// in 64 bits.
std::optional<std::uint64_t> parseDecimal(const std::string& text);

// 32 bytes written as exactly 64 hexadecimal digits, in the case(s) allowed:
// the form of a digest and of an Ed25519 public key.
enum class HexCase { Any, Lower };
std::optional<std::array<uint8_t, 32>> parseHex32(const std::string& text, HexCase allowed);

// Exactly 64 lower-case hexadecimal digits.
std::optional<Sha256Digest> parseLowerHexDigest(const std::string& text);

// A value for a failure reason: quoted, shortened, with anything but
// printable ASCII shown as '?', so a hostile file cannot fill or garble a log.
std::string shownValue(const std::string& text);

}  // namespace engine::extension
