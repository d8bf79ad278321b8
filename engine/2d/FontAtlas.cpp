/*
 * Packs rendered glyphs into texture pages and records where they lie. prepareGlyphs collects the
 * new code points, placeGlyph draws them through the font into pageData_, a CPU copy of the
 * current page, and uploadRows sends the changed rows to the texture. The pen (penX_, penY_,
 * rowHeight_) walks left to right and top to bottom, and a full page is uploaded before the buffer
 * is cleared for the next. Lookups read glyphs_ alone, so text must go through prepareGlyphs
 * first.
 */
#include "engine/2d/FontAtlas.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/2d/FontFreeType.h"
#include "engine/2d/TextScale.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {

constexpr std::size_t kPagePixels = static_cast<std::size_t>(FontAtlas::kPageSize) * FontAtlas::kPageSize;

}  // namespace

// An outline widens the line on both sides: a line height of 30 with an outline of 2 gives 34.
FontAtlas::FontAtlas(FontFreeType* font) : font_(font) {
    lineHeight_ = static_cast<float>(font->getLineHeight());
    if (font->getOutlineSize() > 0.0f) lineHeight_ += 2.0f * font->getOutlineSize();
    channels_ = font->getChannels();
    glyphMargin_ = font->isDistanceField() ? 6 : 0;
    ascender_ = font->getAscender();
}

FontAtlas::~FontAtlas() {
    // The font still points at this atlas; without this call buildFontAtlas could hand out a
    // destroyed one.
    if (font_) font_->forgetAtlas(this);
}

Texture2D* FontAtlas::getTexture(int page) const {
    auto it = pages_.find(page);
    return it == pages_.end() ? nullptr : it->second.get();
}

bool FontAtlas::addPage() {
    if (pageData_.empty()) pageData_.assign(kPagePixels * static_cast<std::size_t>(channels_), 0);
    if (channels_ == 2 && rgbaRows_.empty()) rgbaRows_.assign(kPagePixels * 4, 0);
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    const backend::PixelFormat format =
        channels_ == 2 ? backend::PixelFormat::RGBA8888 : backend::PixelFormat::A8;
    const std::vector<std::uint8_t>& zeros = channels_ == 2 ? rgbaRows_ : pageData_;
    if (!texture->initFromData(zeros.data(), kPagePixels * (channels_ == 2 ? 4 : 1), format, format,
                               kPageSize, kPageSize)) {
        log("font atlas %s: glyph page %d cannot be made", font_->getFontPath().c_str(), currentPage_);
        return false;
    }
    pages_[currentPage_] = texture;
    return true;
}

void FontAtlas::uploadRows(int fromRow, int toRow) {
    toRow = std::min(toRow, kPageSize);
    Texture2D* texture = getTexture(currentPage_);
    if (texture == nullptr || fromRow >= toRow) return;
    // Offsets count pixels, not bytes; the two-channel branch multiplies by 2 for the source and
    // by 4 for the target, whose rows start at 0.
    const std::size_t offset = static_cast<std::size_t>(fromRow) * kPageSize;
    const std::size_t count = static_cast<std::size_t>(toRow - fromRow) * kPageSize;
    if (channels_ == 1) {
        texture->updateFromData(pageData_.data() + offset, 0, fromRow, kPageSize, toRow - fromRow);
        return;
    }
    // Outline pages: red = glyph plus outline, alpha = glyph.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* source = &pageData_[(offset + i) * 2];
        std::uint8_t* target = &rgbaRows_[i * 4];
        target[0] = source[0];
        target[1] = 0;
        target[2] = 0;
        target[3] = source[1];
    }
    texture->updateFromData(rgbaRows_.data(), 0, fromRow, kPageSize, toRow - fromRow);
}

bool FontAtlas::prepareGlyphs(const std::u32string& text) {
    std::vector<char32_t> fresh;
    std::unordered_set<char32_t> seen;
    for (char32_t c : text) {
        // seen drops repeats within the text: "abca" yields a, b, c.
        if (glyphs_.count(c) == 0 && seen.insert(c).second) fresh.push_back(c);
    }
    if (fresh.empty()) return false;
    for (char32_t c : fresh) placeGlyph(c);
    uploadRows(uploadStart_, penY_ + rowHeight_);
    // The row under the pen stays open for later glyphs, so the next upload starts at its top
    // again.
    uploadStart_ = penY_;
    return true;
}

void FontAtlas::placeGlyph(char32_t codePoint) {
    // The entry exists before anything can fail, so a code point that cannot be drawn is
    // remembered as invalid and not tried again.
    GlyphInfo& info = glyphs_[codePoint];
    info = GlyphInfo();
    // A code point the font has no glyph for: no ink and no advance.
    if (!font_->hasGlyph(codePoint)) return;

    FontFreeType::Bitmap bitmap;
    if (!font_->renderGlyph(codePoint, &bitmap)) return;  // logged by the font
    info.xAdvance = bitmap.xAdvance;
    const int width = bitmap.width + 2 * kGlyphPadding;
    const int height = bitmap.rows + 2 * kGlyphPadding;
    if (bitmap.width <= 0 || bitmap.rows <= 0 || width > kPageSize || height > kPageSize) {
        if (bitmap.width > 0 && bitmap.rows > 0) {
            log("font atlas %s: the glyph of U+%04X (%d x %d pixels) is larger than a glyph page; it is left "
                "out",
                font_->getFontPath().c_str(), static_cast<unsigned>(codePoint), bitmap.width, bitmap.rows);
        }
        // No ink: a zero-size definition, usable when it still advances (a space).
        info.valid = info.xAdvance != 0;
        penX_ += 1;
        return;
    }
    // The first page waits for the first glyph with ink, so spaces alone need no texture.
    if (pages_.empty() && !addPage()) {
        info.valid = info.xAdvance != 0;
        return;
    }

    // Starts a new row when the cell does not fit: penX_ 500 and width 20 reach 520, past 512.
    if (penX_ + width > kPageSize) {
        penY_ += rowHeight_;
        rowHeight_ = 0;
        penX_ = 0;
        // With a line height of 40 and no margin the page counts as full from penY_ 470, as 470 +
        // 40 + 2 is 512.
        const bool pageFull = penY_ + static_cast<int>(lineHeight_) + glyphMargin_ + 2 >= kPageSize;
        // A glyph taller than the line could still reach below the page.
        if (pageFull || penY_ + height > kPageSize) {
            // penY_ has already moved below the finished row, so it is the end of the rows to
            // send.
            uploadRows(uploadStart_, penY_);
            pageData_.assign(pageData_.size(), 0);
            penY_ = 0;
            uploadStart_ = 0;
            ++currentPage_;
            if (!addPage()) {
                info.valid = info.xAdvance != 0;
                return;
            }
        }
    } else if (penY_ + height > kPageSize) {
        // Same guard within a row: a new page rather than writing past this one.
        uploadRows(uploadStart_, penY_ + rowHeight_);
        pageData_.assign(pageData_.size(), 0);
        penX_ = 0;
        penY_ = 0;
        rowHeight_ = 0;
        uploadStart_ = 0;
        ++currentPage_;
        if (!addPage()) {
            info.valid = info.xAdvance != 0;
            return;
        }
    }
    rowHeight_ = std::max(rowHeight_, height);

    const std::size_t channels = static_cast<std::size_t>(channels_);
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * channels;
    for (int y = 0; y < bitmap.rows; ++y) {
        // Skips the padding: with the pen at (0, 0) and one channel, the first row goes to byte
        // 513.
        const std::size_t target = (static_cast<std::size_t>(penY_ + kGlyphPadding + y) * kPageSize +
                                    static_cast<std::size_t>(penX_ + kGlyphPadding)) *
                                   channels;
        std::memcpy(&pageData_[target], &bitmap.pixels[static_cast<std::size_t>(y) * rowBytes], rowBytes);
    }

    const float scale = TextScale::pixelsPerPoint();
    info.U = static_cast<float>(penX_) / scale;
    info.V = static_cast<float>(penY_) / scale;
    info.width = static_cast<float>(width) / scale;
    info.height = static_cast<float>(height) / scale;
    info.offsetX = static_cast<float>(bitmap.left - kGlyphPadding);
    // Measured down from the line's top: ascender 30, bitmap top 22 and padding 1 give 7.
    info.offsetY = static_cast<float>(ascender_ - bitmap.top - kGlyphPadding);
    info.page = currentPage_;
    info.valid = true;
    penX_ += width + 1;
}

const GlyphInfo* FontAtlas::findGlyphInfo(char32_t codePoint) const {
    auto it = glyphs_.find(codePoint);
    // Rehashing does not move unordered_map elements and none are erased, so the pointer stays
    // good.
    return it == glyphs_.end() ? nullptr : &it->second;
}

bool FontAtlas::glyphInfoFor(char32_t codePoint, GlyphInfo* out) const {
    auto it = glyphs_.find(codePoint);
    if (it == glyphs_.end()) return false;
    if (out != nullptr) *out = it->second;
    return it->second.valid;
}

}  // namespace engine
