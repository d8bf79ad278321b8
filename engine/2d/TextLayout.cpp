/*
 * Computes letter positions by moving a pen over the text one unbreakable token at a time,
 * starting a new line at each newline or when a token passes the wrapping width. run() stores the
 * letters before alignment, together with line widths and the content size, and computeAlignment()
 * turns these into one x offset per line and one y offset for the whole text. letterPosition,
 * lineTop and buildQuads add those offsets when they are called, so run() has to come first.
 * buildQuads also trims or rejects what does not fit the label.
 */
#include "engine/2d/TextLayout.h"

#include <algorithm>

#include "engine/base/Utf8.h"

namespace engine {

namespace {

constexpr char32_t kNewline = 10;
constexpr char32_t kCarriageReturn = 13;
constexpr char32_t kBackspace = 8;
constexpr char32_t kNoBreakSpace = 0xA0;
constexpr char32_t kSpace = 0x20;

}  // namespace

// Counts the code points from start that must stay on one line. Spaces and CJK characters stand
// alone, so a line can break on either side of them; "ab cd" splits into 2, 1 and 2. start must
// lie inside the text when byWord is set.
std::size_t TextLayout::tokenLength(const std::u32string& text, std::size_t start, bool byWord) const {
    if (!byWord) return 1;
    const char32_t first = text[start];
    if (isUnicodeSpace(first) || isCjkCharacter(first)) return 1;
    std::size_t end = start + 1;
    while (end < text.size()) {
        const char32_t c = text[end];
        if (c == kNewline || isUnicodeSpace(c) || isCjkCharacter(c)) break;
        ++end;
    }
    return end - start;
}

void TextLayout::run(const Settings& settings, const std::u32string& text, const std::vector<int>& kernings,
                     const GlyphLookup& glyphFor) {
    settings_ = settings;
    // A scale of zero or less counts as 1, since positions below are divided by it.
    const float s = settings.contentScale > 0.0f ? settings.contentScale : 1.0f;
    // The spacing is converted to pixels to match the pen: a line height of 40 and a spacing of 3
    // at scale 2 step by 46.
    const float lineStep = settings.lineHeight + settings.lineSpacing * s;  // pixels
    const bool byWord = settings.maxLineWidth > 0.0f && !settings.breakWithoutSpaces;
    auto kerningAt = [&kernings](std::size_t i) {
        return i < kernings.size() ? static_cast<float>(kernings[i]) : 0.0f;
    };

    // Each code point gets a slot, drawn or not, so a letter's index is also its index in the
    // text.
    letters_.assign(text.size(), Letter());
    lineWidths_.clear();
    textDesiredHeight_ = 0.0f;

    float penX = 0.0f;  // pixels
    float penY = 0.0f;  // pixels, going down
    int lineIndex = 0;
    float letterRight = 0.0f;         // points
    float trailingSpaceWidth = 0.0f;  // points
    float highestY = 0.0f;
    float lowestY = 0.0f;
    // Cleared by a backspace: the next letter that has a glyph is placed without advancing the
    // pen, so the letter after it starts from the same pen position. It is then set again.
    bool penMayMove = true;

    auto recordHidden = [&](std::size_t i, char32_t c) {
        Letter& letter = letters_[i];
        letter = Letter();
        letter.codePoint = c;
        letter.lineIndex = lineIndex;
    };
    auto newLine = [&](float width) {
        lineWidths_.push_back(width);
        letterRight = 0.0f;
        trailingSpaceWidth = 0.0f;
        penX = 0.0f;
        ++lineIndex;
        penY -= lineStep;
    };

    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == kNewline) {
            const float width = letterRight;
            // The line is closed before the newline is recorded, so the newline's own slot belongs
            // to the line it opens.
            newLine(width);
            recordHidden(i, kNewline);
            ++i;
            continue;
        }
        const std::size_t length = tokenLength(text, i, byWord);
        // The token moves copies of the pen and extents, which are committed only once all of it
        // has been placed. On a wrap the copies are dropped and the second pass overwrites the
        // letters already written.
        float tokenPenX = penX;
        float tokenRight = letterRight;
        float tokenHighest = highestY;
        float tokenLowest = lowestY;
        bool wrapped = false;
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t index = i + k;
            const char32_t c = text[index];
            if (c == kCarriageReturn || c == kBackspace) {
                recordHidden(index, c);
                if (c == kBackspace) penMayMove = false;
                continue;
            }
            const GlyphInfo* glyph = glyphFor(c == kNoBreakSpace ? kSpace : c);
            if (glyph == nullptr) {
                recordHidden(index, c);
                continue;
            }
            const float x = (tokenPenX + glyph->offsetX) / s;
            // penX is where the token began, so a token already at the line start never wraps;
            // without that test a word wider than the line would be retried for ever. With a limit
            // of 100 points, a letter at x = 95 with width 8 reaches 103 and wraps. Spaces may
            // hang over the edge.
            if (settings.wrapEnabled && settings.maxLineWidth > 0.0f && penX > 0.0f &&
                x + glyph->width > settings.maxLineWidth && !isUnicodeSpace(c) && penMayMove) {
                newLine(letterRight - trailingSpaceWidth);
                wrapped = true;
                break;
            }
            Letter& letter = letters_[index];
            letter.codePoint = c;
            letter.valid = glyph->valid;
            letter.x = x;
            letter.y = (penY - glyph->offsetY) / s;
            letter.atlasIndex = -1;
            letter.lineIndex = lineIndex;
            if (penMayMove) {
                float advance = static_cast<float>(glyph->xAdvance) + settings.additionalKerning;
                // Kerning entry index + 1 describes the gap between this letter and the next, so
                // it is added to this letter's advance.
                if (index + 1 < text.size()) advance += kerningAt(index + 1);
                tokenPenX += advance;
                tokenRight = tokenPenX / s;
                // Consecutive spaces add up, and any other advancing letter resets the sum.
                trailingSpaceWidth = isUnicodeSpace(c) ? advance / s + trailingSpaceWidth : 0.0f;
            } else {
                penMayMove = true;
            }
            tokenHighest = std::max(tokenHighest, letter.y);
            tokenLowest = std::min(tokenLowest, letter.y - glyph->height);
        }
        if (wrapped) continue;  // the same token again, on the new line
        penX = tokenPenX;
        letterRight = tokenRight;
        highestY = std::max(highestY, tokenHighest);
        lowestY = std::min(lowestY, tokenLowest);
        i += length;
    }

    // No line has been closed, so this is the only one and it keeps its trailing spaces. When
    // there are several, the last line's are left out of its width.
    if (lineWidths_.empty()) {
        lineWidths_.push_back(letterRight);
        longestLine_ = letterRight;
    } else {
        lineWidths_.push_back(letterRight - trailingSpaceWidth);
        longestLine_ = *std::max_element(lineWidths_.begin(), lineWidths_.end());
    }

    numberOfLines_ = lineIndex + 1;
    // Only the gaps between lines get spacing: three lines of 40 pixels at scale 2 with a spacing
    // of 3 need 60 + 6 = 66 points.
    textDesiredHeight_ = static_cast<float>(numberOfLines_) * settings.lineHeight / s;
    if (numberOfLines_ > 1)
        textDesiredHeight_ += static_cast<float>(numberOfLines_ - 1) * settings.lineSpacing;

    contentSize_.width = settings.labelWidth > 0.0f ? settings.labelWidth : longestLine_;
    contentSize_.height = settings.labelHeight > 0.0f ? settings.labelHeight : textDesiredHeight_;
    // These two limits bound what buildQuads shows in a label of fixed height. They are widened by
    // glyphs that rise above the first line's top or drop below the measured text: with a measured
    // height of 66, a lowest point of -70 puts the bottom limit at -4.
    tailoredTopY_ = contentSize_.height;
    if (highestY > 0.0f) tailoredTopY_ = contentSize_.height + highestY;
    tailoredBottomY_ = 0.0f;
    if (lowestY < -textDesiredHeight_) tailoredBottomY_ = textDesiredHeight_ + lowestY;

    computeAlignment();
}

void TextLayout::computeAlignment() {
    lineOffsetsX_.assign(lineWidths_.size(), 0.0f);
    for (std::size_t i = 0; i < lineWidths_.size(); ++i) {
        switch (settings_.hAlignment) {
            case TextHAlignment::LEFT:
                break;
            case TextHAlignment::CENTER:
                // A line wider than the box gets a negative offset and spills over both sides: 120
                // in a box of 100 starts at -10.
                lineOffsetsX_[i] = (contentSize_.width - lineWidths_[i]) / 2.0f;
                break;
            case TextHAlignment::RIGHT:
                lineOffsetsX_[i] = contentSize_.width - lineWidths_[i];
                break;
        }
    }
    // This offset is the label y of the first line's top. With a label height of 100 and a text
    // height of 60 it is 100, 80 or 60 for top, centre and bottom.
    switch (settings_.vAlignment) {
        case TextVAlignment::TOP:
            letterOffsetY_ = contentSize_.height;
            break;
        case TextVAlignment::CENTER:
            letterOffsetY_ = (contentSize_.height + textDesiredHeight_) / 2.0f;
            break;
        case TextVAlignment::BOTTOM:
            letterOffsetY_ = textDesiredHeight_;
            break;
    }
}

bool TextLayout::isVerticallyClamped() const {
    return settings_.labelHeight > 0.0f && textDesiredHeight_ > contentSize_.height;
}

float TextLayout::lineTop(int line) const {
    const float s = settings_.contentScale > 0.0f ? settings_.contentScale : 1.0f;
    // The result falls by one full line step per line, in points: 23 for a line height of 40
    // pixels at scale 2 and a spacing of 3.
    return letterOffsetY_ - static_cast<float>(line) * (settings_.lineHeight / s + settings_.lineSpacing);
}

Vec2 TextLayout::letterPosition(std::size_t index) const {
    if (index >= letters_.size()) return Vec2();
    const Letter& letter = letters_[index];
    const std::size_t line = static_cast<std::size_t>(letter.lineIndex);
    const float offset = line < lineOffsetsX_.size() ? lineOffsetsX_[line] : 0.0f;
    return Vec2(letter.x + offset, letter.y + letterOffsetY_);
}

bool TextLayout::buildQuads(const GlyphLookup& glyphFor, const std::vector<bool>& skip,
                            std::vector<Quad>* quads) const {
    quads->clear();
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        const Letter& letter = letters_[i];
        if (!letter.valid) continue;
        const GlyphInfo* glyph = glyphFor(letter.codePoint == kNoBreakSpace ? kSpace : letter.codePoint);
        if (glyph == nullptr) continue;
        // A copy, so the cuts below leave the glyph's own definition alone.
        Rect rect(glyph->U, glyph->V, glyph->width, glyph->height);
        float py = letter.y + letterOffsetY_;
        if (settings_.labelHeight > 0.0f) {
            if (py > tailoredTopY_) {
                const float cut = py - tailoredTopY_;
                // The texture region starts lower by the amount cut off, so the rest of the glyph
                // keeps its proportions. A top at 55 against a limit of 50 cuts 5 from a height of
                // 12 and leaves 7.
                rect.origin.y += cut;
                rect.size.height = std::max(0.0f, rect.size.height - cut);
                py = tailoredTopY_;
            }
            if (py - rect.size.height < tailoredBottomY_) {
                // At the bottom only the height shrinks; a glyph wholly below the limit ends at 0
                // and gets no quad.
                rect.size.height = std::max(0.0f, py - tailoredBottomY_);
            }
        }
        const std::size_t line = static_cast<std::size_t>(letter.lineIndex);
        const float lineOffset = line < lineOffsetsX_.size() ? lineOffsetsX_[line] : 0.0f;
        const float lineWidth = line < lineWidths_.size() ? lineWidths_[line] : 0.0f;
        if (settings_.labelWidth > 0.0f) {
            // The letter's centre decides, so one that sticks out by less than half its width
            // still counts as inside.
            const float centerX = letter.x + rect.size.width / 2.0f + lineOffset;
            const bool outside = centerX < 0.0f || centerX > contentSize_.width;
            // With wrapping on, a stray letter matters only if its whole line is wider than the
            // box.
            if (outside && (!settings_.wrapEnabled || lineWidth > contentSize_.width)) {
                if (settings_.overflow == TextOverflow::CLAMP) {
                    rect.size.width = 0.0f;
                } else if (settings_.overflow == TextOverflow::SHRINK && contentSize_.width > glyph->width) {
                    quads->clear();
                    return false;
                }
            }
        }
        // Tested after the overflow check, so a skipped letter can still make SHRINK fail.
        if (i < skip.size() && skip[i]) continue;
        if (rect.size.width > 0.0f && rect.size.height > 0.0f) {
            Quad quad;
            quad.letter = i;
            quad.page = glyph->page;
            quad.textureRect = rect;
            quad.topLeft = Vec2(letter.x + lineOffset, py);
            quads->push_back(quad);
        }
    }
    return true;
}

}  // namespace engine
