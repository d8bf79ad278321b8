// UTF-8 to UTF-32 as labels convert their text: valid forms decode, every
// malformed form fails whole, and nothing is read past the buffer (each case
// is copied into a heap block of exactly its length, so AddressSanitizer
// sees any over-read).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/base/Utf8.h"

using engine::utf32ToUtf8;
using engine::utf8ToUtf32;

namespace {

// The bytes in a block that ends exactly where they do.
bool convertExact(const std::string& bytes, std::u32string& out) {
    // Empty input still gets a block of one byte, but the length passed on stays 0, so that byte
    // must not be read.
    std::unique_ptr<char[]> block(new char[bytes.size() == 0 ? 1 : bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return utf8ToUtf32(block.get(), bytes.size(), out);
}

TEST(Utf8, ValidTextDecodesToItsCodePoints) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string expected;
    };
    // The edge cases take the first and last code points of a length: DF BF is 0x1F * 64 + 0x3F =
    // U+07FF, the last in two bytes. ED 9F BF and EE 80 80 are the neighbours of the surrogate
    // range, U+D7FF and U+E000. The embedded nul needs an explicit length, since a plain literal
    // would end at it.
    const Case cases[] = {
        {"empty", "", U""},
        {"ascii", "Lornfell 37%", U"Lornfell 37%"},
        {"embedded nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"two bytes", "\xC2\xA0\xDF\xBF", U"\u00A0\u07FF"},
        {"three bytes", "\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8B\xE8\xBD\xBD:37%", U"正在下载:37%"},
        {"three-byte edges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", U"\u0800\uD7FF\uE000\uFFFF"},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
    };
    for (const Case& c : cases) {
        // Old content shows that success replaces the output instead of appending, for empty input
        // too.
        std::u32string out = U"stale";
        EXPECT_TRUE(convertExact(c.bytes, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(Utf8, MalformedTextFailsAndLeavesTheOutputAlone) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Overlong forms spell a value in more bytes than it needs: C0 AF gives 0x2F, the slash, which
    // fits in one. ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be 0x110000, one
    // past the last code point. In the final case a whole character decodes before the cut one,
    // yet it must not reach the output either.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z"},
        {"continuation byte at the very end", "ok\xBF"},
        {"two-byte lead at the very end", "ok\xC3"},
        {"three-byte sequence cut after one byte", "ok\xE6"},
        {"three-byte sequence cut after two bytes", "ok\xE6\xAD"},
        {"four-byte sequence cut after three bytes", "ok\xF0\x9F\x98"},
        {"lead followed by ascii", "\xE6\x41\x42"},
        {"overlong slash, two bytes", "\xC0\xAF"},
        {"overlong nul, two bytes", "\xC0\x80"},
        {"overlong, C1 lead", "\xC1\xBF"},
        {"overlong, three bytes", "\xE0\x80\xAF"},
        {"overlong, four bytes", "\xF0\x80\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FF byte", "\xFF"},
        {"valid text then a cut sequence", "\xE6\xAD\xA3\xE5\x9C"},
    };
    for (const Case& c : cases) {
        std::u32string out = U"previous";
        EXPECT_FALSE(convertExact(c.bytes, out)) << c.name;
        EXPECT_EQ(out, U"previous") << c.name;
    }
}

TEST(Utf8, NullBufferIsEmptyOnlyWithLengthZero) {
    // Null with length 0 counts as valid empty text and clears the output; null with any claimed
    // length fails and leaves it alone.
    std::u32string out = U"x";
    EXPECT_TRUE(utf8ToUtf32(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
    out.push_back(U'x');  // not `out = U"x"`: GCC 12 warns falsely (-Wrestrict) on that at -O2
    EXPECT_FALSE(utf8ToUtf32(nullptr, 3, out));
    EXPECT_EQ(out, U"x");
}

TEST(Utf8, Utf32RoundTripsAndRefusesWhatUtf8CannotCarry) {
    std::string out;
    // The text mixes characters of one, three and four bytes, so the way back has to find each
    // boundary again.
    ASSERT_TRUE(utf32ToUtf8(U"正在下载:37% \U0010FFFF", out));
    std::u32string back;
    ASSERT_TRUE(utf8ToUtf32(out, back));
    EXPECT_EQ(back, U"正在下载:37% \U0010FFFF");
    out = "kept";
    // These are the first surrogate and the first value past U+10FFFF; they are built by a cast
    // because a character literal cannot name them. Both refusals must leave the earlier content
    // in place.
    EXPECT_FALSE(utf32ToUtf8(std::u32string(1, static_cast<char32_t>(0xD800)), out));
    EXPECT_FALSE(utf32ToUtf8(std::u32string(1, static_cast<char32_t>(0x110000)), out));
    EXPECT_EQ(out, "kept");
}

}  // namespace
