#pragma once

#include <cstddef>
#include <string>

namespace engine {

// Strict UTF-8 to UTF-32 (RFC 3629): shortest forms only, no surrogates,
// nothing above U+10FFFF. Malformed input (a lone continuation byte, a
// sequence cut short, also by the end of the buffer, an overlong form, a
// surrogate, a lead byte that cannot start a sequence) makes the whole
// conversion fail and leaves out untouched. Never reads outside
// [data, data + length); a null data pointer with length 0 is the empty text.
bool utf8ToUtf32(const char* data, std::size_t length, std::u32string& out);
bool utf8ToUtf32(const std::string& text, std::u32string& out);

// Whether text is strict UTF-8 by the rules above.
bool isValidUtf8(const std::string& text);

// The length of the one well-formed sequence at the start of data (1 to 4
// bytes, never beyond length); 0 when it is malformed or length is 0.
std::size_t utf8SequenceLength(const char* data, std::size_t length);

// UTF-32 to UTF-8; false (out untouched) for a surrogate or a value above
// U+10FFFF.
bool utf32ToUtf8(const std::u32string& text, std::string& out);

// The characters of the Unicode White_Space property.
bool isUnicodeSpace(char32_t c);

// Ideographs, kana and hangul: scripts written without spaces, where a line
// may break between any two characters.
bool isCjkCharacter(char32_t c);

}  // namespace engine
