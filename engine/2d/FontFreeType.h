#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/TtfConfig.h"
#include "engine/base/Ref.h"

struct FT_FaceRec_;
struct FT_StrokerRec_;

namespace engine {

class FontAtlas;

// One TrueType face at one size, opened with FreeType from bytes shared by
// every face of the same file. Rasterises glyphs for its atlas on demand.
//
// The FreeType library is process-wide: made by the first face, ended by
// shutdownFreeType() (the director's purge). Main thread only.
class FontFreeType : public Ref {
public:
    // A glyph as FreeType drew it: rows top first, `channels` bytes per
    // pixel (1: coverage; 2 with an outline: glyph-plus-outline coverage,
    // then glyph coverage). left and top place the bitmap's top-left corner
    // relative to the pen on the baseline, in pixels, y up.
    struct Bitmap {
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int rows = 0;
        int left = 0;
        int top = 0;
        int xAdvance = 0;
    };

    // Opens fontPath (already resolved to a full path) at fontSize points.
    // outline is in points; above 0 it adds a stroked border. Null, with a
    // logged reason, when the file cannot be read, FreeType cannot open it,
    // it has no usable character map or rejects the size. Autoreleased.
    static FontFreeType* create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                const std::string& customGlyphs, bool distanceField, float outline);

    // Ends the FreeType library once no face is open any more; while faces
    // are still open (held by atlases that outlive the caches) the end is
    // deferred to the moment the last of them closes.
    static void shutdownFreeType();
    // Faces open right now, and whether the library is initialised.
    static int openFaceCount();
    static bool isFreeTypeRunning();

    ~FontFreeType() override;

    // The atlas of this font, made on the first call (autoreleased then) and
    // filled with the glyph collection; later calls return the same atlas
    // while it lives. Not retained for the caller.
    virtual FontAtlas* buildFontAtlas();
    // One entry per code point: entry i is the kerning in pixels between
    // code points i - 1 and i, entry 0 is 0. All zeros without kerning data.
    virtual std::vector<int> kerningFor(const std::u32string& text) const;
    // Height of the face's bounding box at this size, in pixels.
    virtual int maxGlyphHeight() const;

    // Draws one glyph. False, with a logged reason, when FreeType cannot
    // load or render it; a glyph without ink (a space) succeeds with an
    // empty bitmap and its advance.
    bool renderGlyph(char32_t codePoint, Bitmap* out) const;
    // Whether the font maps the code point to a glyph.
    bool hasGlyph(char32_t codePoint) const;

    // Ascender minus descender of the size, in pixels.
    int getLineHeight() const { return lineHeight_; }
    int getAscender() const { return ascender_; }
    // Outline width in pixels (0 without an outline).
    float getOutlineSize() const { return outlineSize_; }
    bool isDistanceField() const { return distanceField_; }
    int getChannels() const { return stroker_ != nullptr ? 2 : 1; }
    const std::string& getFontPath() const { return fontPath_; }
    // The characters built into a new atlas in advance.
    std::u32string glyphCollectionText() const;
    // Set by the atlas: the font does not own it.
    void forgetAtlas(const FontAtlas* atlas);

private:
    FontFreeType() = default;
    bool init(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
              const std::string& customGlyphs, bool distanceField, float outline);
    // The face's own code for a code point (the identity with Unicode).
    unsigned long charCodeFor(char32_t codePoint) const;
    bool strokeGlyph(char32_t codePoint, Bitmap* glyph) const;

    FT_FaceRec_* face_ = nullptr;
    FT_StrokerRec_* stroker_ = nullptr;
    int encoding_ = 0;  // an FT_Encoding
    std::string fontPath_;
    bool distanceField_ = false;
    float outlineSize_ = 0.0f;
    int lineHeight_ = 0;
    int ascender_ = 0;
    FontAtlas* atlas_ = nullptr;
    GlyphCollection glyphs_ = GlyphCollection::DYNAMIC;
    std::string customGlyphs_;
    bool holdsFontData_ = false;
};

}  // namespace engine
