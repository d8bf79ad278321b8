#pragma once

#include <string>

namespace engine {

// Which characters a font atlas rasterises when it is made; DYNAMIC waits
// until a label asks for its text.
enum class GlyphCollection : int {
    DYNAMIC = 0,
    NEHE = 1,    // the 95 printable ASCII characters
    ASCII = 2,   // those plus the Latin-1 letters
    CUSTOM = 3,  // the configuration's custom glyphs (UTF-8)
};

// What a TrueType label asks for. The font file, size, glyph collection,
// custom glyphs, distance field and outline size select the shared atlas;
// the four styles are drawn by the label itself.
struct TtfConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    std::string customGlyphs;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;

    bool operator==(const TtfConfig& o) const {
        return fontFilePath == o.fontFilePath && fontSize == o.fontSize && glyphs == o.glyphs &&
               customGlyphs == o.customGlyphs && distanceFieldEnabled == o.distanceFieldEnabled &&
               outlineSize == o.outlineSize && italics == o.italics && bold == o.bold &&
               underline == o.underline && strikethrough == o.strikethrough;
    }
    bool operator!=(const TtfConfig& o) const { return !(*this == o); }
};

}  // namespace engine
