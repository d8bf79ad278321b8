/*
 * Turns strict text fields into numbers and 32-byte values, and makes arbitrary text fit for a
 * message. The parsers answer nullopt for input that breaks their form, never a partial value.
 */
#include "src/installer/RecordFields.h"

#include <limits>

namespace engine::extension {

namespace {

constexpr std::size_t kShownLength = 40;

}  // namespace

std::optional<std::uint64_t> parseDecimal(const std::string& text) {
    if (text.empty() || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps. With value 1844674407370955161, digit 5
        // passes and gives 18446744073709551615, while digit 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::array<uint8_t, 32>> parseHex32(const std::string& text, HexCase allowed) {
    std::array<uint8_t, 32> bytes{};
    // The exact length keeps both indexes of the loop below within the text.
    if (text.size() != bytes.size() * 2) return std::nullopt;
    auto value = [allowed](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (allowed == HexCase::Any && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = value(text[2 * i]);
        const int low = value(text[2 * i + 1]);
        // The -1 for a foreign character must be caught before the halves are joined; "af" gives
        // 10 * 16 + 15 = 175.
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::optional<Sha256Digest> parseLowerHexDigest(const std::string& text) {
    return parseHex32(text, HexCase::Lower);
}

std::string shownValue(const std::string& text) {
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
        const char c = text[i];
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    }
    // The dots stand outside the closing quote, so they cannot be mistaken for part of the value.
    shown += text.size() > kShownLength ? "\"..." : "\"";
    return shown;
}

}  // namespace engine::extension
