/*
 * Converts text between UTF-8 and UTF-32 and classifies single characters. The UTF-8 readers all
 * step through their input with decodeOne, which validates and decodes one sequence and reports
 * its size, so they agree on what is malformed. Both converters build a local string and swap it
 * into the output only after the last character has passed.
 */
#include "engine/base/Utf8.h"

namespace engine {

namespace {

// Decodes one sequence starting at data[i] (i < length). Returns the number
// of bytes it takes, 0 when it is malformed.
std::size_t decodeOne(const unsigned char* data, std::size_t i, std::size_t length, char32_t* out) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
        *out = lead;
        return 1;
    }
    std::size_t count = 0;
    char32_t value = 0;
    // The second byte's range is narrower for some lead bytes: that is what
    // rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Each mask keeps the payload bits of the lead byte. C0 and C1 are excluded because they could
    // only encode values below 0x80, which fit in one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        value = lead & 0x0F;
        // E0 followed by 80..9F would give at most 0x7FF, which fits in two bytes; ED followed by
        // A0 or more would reach 0xD800, the first surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        value = lead & 0x07;
        // F0 followed by 80..8F would stay at or below 0xFFFF, a three-byte value; F4 followed by
        // 90 would already be 0x110000.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;  // a continuation byte, C0, C1 or F5..FF
    }
    // Must come before the loop, which reads count bytes without further bounds checks. Since i <
    // length, the subtraction cannot wrap.
    if (length - i < count) return 0;
    for (std::size_t k = 1; k < count; ++k) {
        const unsigned char c = data[i + k];
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (c < lo || c > hi) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, then 0x82, then
        // 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    *out = value;
    return count;
}

}  // namespace

bool utf8ToUtf32(const char* data, std::size_t length, std::u32string& out) {
    // Tested before the null check so that a null pointer with length 0 counts as empty text.
    if (length == 0) {
        out.clear();
        return true;
    }
    if (data == nullptr) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::u32string result;
    // An upper bound: each character takes at least one byte.
    result.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t c = 0;
        const std::size_t used = decodeOne(bytes, i, length, &c);
        if (used == 0) return false;
        result.push_back(c);
        i += used;
    }
    out.swap(result);
    return true;
}

bool utf8ToUtf32(const std::string& text, std::u32string& out) {
    return utf8ToUtf32(text.data(), text.size(), out);
}

bool isValidUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t used = decodeOne(bytes, i, text.size(), &c);
        if (used == 0) return false;
        i += used;
    }
    return true;
}

// Looks at the first sequence only; C3 A9 41 gives 2 whatever follows the A9.
std::size_t utf8SequenceLength(const char* data, std::size_t length) {
    if (data == nullptr || length == 0) return 0;
    char32_t c = 0;
    return decodeOne(reinterpret_cast<const unsigned char*>(data), 0, length, &c);
}

bool utf32ToUtf8(const std::u32string& text, std::string& out) {
    std::string result;
    result.reserve(text.size());
    for (char32_t c : text) {
        // The value picks the shortest form, which is what decodeOne accepts. U+20AC takes three
        // bytes: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Surrogates all fall within the three-byte range, so no other branch needs this test.
            if (c >= 0xD800 && c <= 0xDFFF) return false;
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            return false;
        }
    }
    out.swap(result);
    return true;
}

// Includes the no-break spaces U+00A0 and U+202F, so a true result does not by itself mean that a
// line may break there.
bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The punctuation range starts at U+3001, which leaves the ideographic space U+3000 to
// isUnicodeSpace alone.
bool isCjkCharacter(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) ||  // hangul jamo
           (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3001 && c <= 0x30FF) ||  // CJK punctuation, hiragana, katakana
           (c >= 0x3100 && c <= 0x31FF) ||  // bopomofo, kanbun, katakana extension
           (c >= 0x3400 && c <= 0x4DBF) ||  // extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
           (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographic planes
}

}  // namespace engine
