#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class FontFreeType;
class Texture2D;

// Where one code point's glyph lies in an atlas and how far it advances.
// U, V, width and height are in points (page pixels over the content scale
// factor); the offsets and the advance are in pixels.
struct GlyphInfo {
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int page = 0;
    bool valid = false;
    int xAdvance = 0;
};

// The glyphs of one font at one size, packed row by row into 512 x 512
// texture pages (A8; RGBA with an outline: red carries glyph plus outline,
// alpha the glyph). Pages and definitions only grow while the atlas lives.
// Holds its font; shared between labels through FontAtlasRegistry.
// Main thread only, with the GL context current.
class FontAtlas : public Ref {
public:
    static constexpr int kPageSize = 512;
    // Space kept on each side of a glyph (bilinear sampling must not reach
    // the neighbour).
    static constexpr int kGlyphPadding = 1;

    explicit FontAtlas(FontFreeType* font);
    ~FontAtlas() override;

    // Rasterises the code points that have no definition yet, in order of
    // first appearance, and uploads the page rows they touched. False when
    // there was nothing new.
    bool prepareGlyphs(const std::u32string& text);
    // Copies the definition into out; returns its valid flag (false, out
    // untouched, when the code point has none).
    bool glyphInfoFor(char32_t codePoint, GlyphInfo* out) const;
    bool hasGlyphInfo(char32_t codePoint) const { return glyphs_.count(codePoint) != 0; }
    // The definition itself (valid or not), null when there is none; stays
    // valid while the atlas lives.
    const GlyphInfo* findGlyphInfo(char32_t codePoint) const;

    // Page number to texture.
    const std::map<int, RefPtr<Texture2D>>& getTextures() const { return pages_; }
    Texture2D* getTexture(int page) const;
    int getPageCount() const { return static_cast<int>(pages_.size()); }
    std::size_t getGlyphCount() const { return glyphs_.size(); }

    // Pixels; the font's line height plus twice the outline.
    float getLineHeight() const { return lineHeight_; }
    void setLineHeight(float height) { lineHeight_ = height; }
    FontFreeType* getFont() const { return font_.get(); }
    int getGlyphMargin() const { return glyphMargin_; }

    // Packing state, in page pixels.
    int getCurrentPage() const { return currentPage_; }
    int getPenX() const { return penX_; }
    int getPenY() const { return penY_; }
    int getRowHeight() const { return rowHeight_; }

private:
    bool addPage();
    void uploadRows(int fromRow, int toRow);
    void placeGlyph(char32_t codePoint);

    std::map<int, RefPtr<Texture2D>> pages_;
    std::unordered_map<char32_t, GlyphInfo> glyphs_;
    float lineHeight_ = 0.0f;
    RefPtr<FontFreeType> font_;
    int currentPage_ = 0;
    int channels_ = 1;
    std::vector<std::uint8_t> pageData_;
    std::vector<std::uint8_t> rgbaRows_;
    int penX_ = 0;
    int penY_ = 0;
    int rowHeight_ = 0;
    int uploadStart_ = 0;
    int glyphMargin_ = 0;
    int ascender_ = 0;
};

}  // namespace engine
