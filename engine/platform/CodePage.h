#pragma once

#include <string>

namespace engine {

// The bytes that stand for one character in a Windows code page (936 is
// simplified Chinese, the encoding of GB2312 font tables). Empty when the
// code page has no such character or the system does not know the code page.
std::string encodeInCodePage(unsigned codePage, char32_t codePoint);

}  // namespace engine
