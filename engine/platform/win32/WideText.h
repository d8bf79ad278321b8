#pragma once

#include <string>

namespace engine {

// Text is UTF-8 everywhere in the engine and becomes UTF-16 only at a Win32
// call. Both conversions refuse malformed input instead of guessing: an
// empty result with *ok false (ok may be null when the caller only needs the
// text and treats empty as failure).
std::wstring widen(const std::string& utf8, bool* ok = nullptr);
std::string narrow(const std::wstring& utf16, bool* ok = nullptr);

}  // namespace engine
