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
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<Sha256Digest> parseLowerHexDigest(const std::string& text) {
    Sha256Digest digest{};
    if (text.size() != digest.size() * 2) return std::nullopt;
    auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = value(text[2 * i]);
        const int low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return digest;
}

std::string shownValue(const std::string& text) {
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
        const char c = text[i];
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    }
    shown += text.size() > kShownLength ? "\"..." : "\"";
    return shown;
}

}  // namespace engine::extension
