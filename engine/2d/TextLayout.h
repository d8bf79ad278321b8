#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/2d/FontAtlas.h"
#include "engine/2d/TextAlignment.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

// What a label does with text that does not fit its dimensions.
enum class TextOverflow : int { NONE = 0, CLAMP = 1, SHRINK = 2, RESIZE_HEIGHT = 3 };

// Where each character of a text goes: the pure geometry of a label, with
// no GL and no font. Pixels are font pixels, points are pixels over the
// content scale factor; y grows upwards and the first line's top is 0.
class TextLayout {
public:
    struct Settings {
        float contentScale = 1.0f;
        float lineHeight = 0.0f;         // pixels
        float lineSpacing = 0.0f;        // points, between lines
        float additionalKerning = 0.0f;  // pixels, after every advance
        float maxLineWidth = 0.0f;       // points; 0: no wrapping width
        float labelWidth = 0.0f;         // points; 0: as wide as the longest line
        float labelHeight = 0.0f;        // points; 0: as high as the text
        bool wrapEnabled = true;
        bool breakWithoutSpaces = false;  // wrap between any two characters
        TextHAlignment hAlignment = TextHAlignment::LEFT;
        TextVAlignment vAlignment = TextVAlignment::TOP;
        TextOverflow overflow = TextOverflow::NONE;
    };

    // One position of the text: top-left corner of its glyph (points) before
    // alignment, whether it draws, and its line.
    struct Letter {
        char32_t codePoint = 0;
        bool valid = false;
        float x = 0.0f;
        float y = 0.0f;
        int atlasIndex = -1;
        int lineIndex = 0;
    };

    // A glyph quad: where its top-left corner goes in the label's space and
    // which part of which page it shows (points).
    struct Quad {
        std::size_t letter = 0;
        int page = 0;
        Rect textureRect;
        Vec2 topLeft;
    };

    // The definition of a code point, or null when the font has none.
    using GlyphLookup = std::function<const GlyphInfo*(char32_t)>;

    // Lays the text out: letters, line widths, content size and the
    // alignment offsets. kernings holds one entry per code point (entry i
    // between i - 1 and i); a shorter vector counts as zeros.
    void run(const Settings& settings, const std::u32string& text, const std::vector<int>& kernings,
             const GlyphLookup& glyphFor);

    // The quads of the laid-out text, skipping the letters in `skip`. False
    // when SHRINK overflow finds a letter outside a fixed width (the label
    // must shrink its font); CLAMP gives such letters zero width instead.
    bool buildQuads(const GlyphLookup& glyphFor, const std::vector<bool>& skip,
                    std::vector<Quad>* quads) const;

    // Top-left corner of a letter in the label's space (alignment applied).
    Vec2 letterPosition(std::size_t index) const;

    bool isVerticallyClamped() const;

    const std::vector<Letter>& letters() const { return letters_; }
    std::vector<Letter>& letters() { return letters_; }
    const std::vector<float>& lineWidths() const { return lineWidths_; }
    const std::vector<float>& lineOffsetsX() const { return lineOffsetsX_; }
    int numberOfLines() const { return numberOfLines_; }
    float textDesiredHeight() const { return textDesiredHeight_; }
    float longestLine() const { return longestLine_; }
    const Size& contentSize() const { return contentSize_; }
    float letterOffsetY() const { return letterOffsetY_; }
    float tailoredTopY() const { return tailoredTopY_; }
    float tailoredBottomY() const { return tailoredBottomY_; }
    // Top of line `line` in the label's space (points).
    float lineTop(int line) const;

private:
    std::size_t tokenLength(const std::u32string& text, std::size_t start, bool byWord) const;
    void computeAlignment();

    Settings settings_;
    std::vector<Letter> letters_;
    std::vector<float> lineWidths_;
    std::vector<float> lineOffsetsX_;
    int numberOfLines_ = 0;
    float textDesiredHeight_ = 0.0f;
    float longestLine_ = 0.0f;
    Size contentSize_;
    float letterOffsetY_ = 0.0f;
    float tailoredTopY_ = 0.0f;
    float tailoredBottomY_ = 0.0f;
};

}  // namespace engine
