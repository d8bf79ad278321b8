/*
 * Supplies the text tests with font files and a log capture. To break one glyph, it asks FreeType
 * for the glyph's index, follows the font's own tables to the outline and overwrites its first two
 * bytes. The capture routes engine log text into one string shared by the whole process, so
 * captures must not overlap.
 */
#include "FontTestFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/2d/SystemFont.h"
#include "engine/base/Log.h"

namespace lornfell_test {

namespace {

std::string gLog;

void collect(const char* text, std::size_t length) {
    gLog.append(text, length);
}

std::uint32_t be16(const std::string& b, std::size_t at) {
    // Font data is big-endian; at() throws std::out_of_range when a read runs past the data.
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) << 8) |
           static_cast<unsigned char>(b.at(at + 1));
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Offset of a table of the font, 0 when it has none.
std::size_t tableOffset(const std::string& font, const char* tag) {
    const std::uint32_t count = be16(font, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Table records follow a 12-byte header, 16 bytes each: record 2 starts at 44 and its
        // offset field at 52.
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        if (font.compare(record, 4, tag) == 0) return be32(font, record + 8);
    }
    return 0;
}

unsigned glyphIndexOf(const std::string& fontPath, char32_t codePoint) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    FT_Face face = nullptr;
    unsigned index = 0;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) == 0) {
        index = FT_Get_Char_Index(face, codePoint);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return index;
}

}  // namespace

std::string latinFontPath() {
    return engine::SystemFont::findFontFile("sans-serif");
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFontWithBrokenGlyph(const std::string& target, char32_t codePoint) {
    std::string font = readFile(kFontPath);
    const unsigned glyph = glyphIndexOf(kFontPath, codePoint);
    const std::size_t head = tableOffset(font, "head");
    const std::size_t loca = tableOffset(font, "loca");
    const std::size_t glyf = tableOffset(font, "glyf");
    // Glyph 0 is FreeType's answer for a character the font lacks.
    if (glyph == 0 || head == 0 || loca == 0 || glyf == 0) return false;
    const bool longOffsets = be16(font, head + 50) != 0;
    // Short loca entries hold half the offset: for glyph 3 the entry at loca + 6 with value 100
    // means byte 200 of glyf.
    const std::size_t start = longOffsets ? be32(font, loca + 4 * glyph) : be16(font, loca + 2 * glyph) * 2u;
    const std::size_t end =
        longOffsets ? be32(font, loca + 4 * (glyph + 1)) : be16(font, loca + 2 * (glyph + 1)) * 2u;
    // Equal offsets mean a glyph without an outline, such as a space, leaving no contour count to
    // overwrite.
    if (end <= start + 2) return false;
    // numberOfContours = 32767: the end-point array alone would run far past the glyph.
    font[glyf + start] = static_cast<char>(0x7F);
    font[glyf + start + 1] = static_cast<char>(0xFF);
    return writeFile(target, font);
}

LogCapture::LogCapture() {
    // Clearing first keeps text from an earlier capture out of this one.
    gLog.clear();
    engine::setLogSink(&collect);
}

LogCapture::~LogCapture() {
    engine::setLogSink(nullptr);
}

std::string LogCapture::text() const {
    return gLog;
}

}  // namespace lornfell_test
