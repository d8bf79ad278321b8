#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace engine::extension {

// The raw Ed25519 public key a studio bakes in to sign its update manifests.
using Ed25519PublicKey = std::array<uint8_t, 32>;

// The key setting: exactly 64 hexadecimal digits (either case), the raw
// 32-byte public key. None otherwise.
std::optional<Ed25519PublicKey> parseUpdateKey(const std::string& text);

// True when signature (64 bytes) is the Ed25519 signature of exactly message
// under key. *why says what failed (wrong length, bad signature, libcrypto
// refused the key).
bool verifyEd25519(const std::string& message, const std::string& signature, const Ed25519PublicKey& key,
                   std::string* why);

}  // namespace engine::extension
