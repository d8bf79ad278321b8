// POSIX: iconv, which knows the Windows code pages by the names "CP<number>".
#include "engine/platform/CodePage.h"

#include <iconv.h>

namespace engine {

std::string encodeInCodePage(unsigned codePage, char32_t codePoint) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    char in[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>((codePoint >> 8) & 0xFF),
                  static_cast<char>((codePoint >> 16) & 0xFF), static_cast<char>((codePoint >> 24) & 0xFF)};
    // No code page takes more than four bytes for one character.
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return std::string();
    return std::string(out, sizeof out - outLeft);
}

}  // namespace engine
