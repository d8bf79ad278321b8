/*
 * Turns a font file into 8-bit glyph bitmaps and metrics through FreeType. create runs init, which
 * opens the face, picks a character map and sets the size; buildFontAtlas then makes the atlas,
 * which calls back into hasGlyph and renderGlyph. With an outline, renderGlyph passes its result
 * to strokeGlyph, which merges glyph and border into two channels. The library, the count of open
 * faces and the cache of file bytes are shared by the fonts in the process. A shutdown asked for
 * while faces are open is carried out by the destructor that closes the last one.
 */
#include "engine/2d/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/2d/FontAtlas.h"
#include "engine/2d/TextScale.h"
#include "engine/base/Data.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/platform/CodePage.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// Padding of a distance-field glyph on each side, in pixels: the atlas's
// glyph margin of 6 is twice this.
constexpr FT_UInt kDistanceFieldSpread = 3;

// The bytes of one font file, shared by every face opened from it (FreeType
// reads a memory face in place for as long as the face lives).
struct FontData {
    // Must outlive the faces opened from it.
    Data bytes;
    int users = 0;
};

// Shared by the fonts without a lock, so fonts must be created and destroyed on one thread.
FT_Library gLibrary = nullptr;
bool gShutdownPending = false;
int gOpenFaces = 0;

std::unordered_map<std::string, FontData>& fontDataCache() {
    static std::unordered_map<std::string, FontData> cache;
    return cache;
}

// FreeType's own message when the library was built with them, else the code.
std::string describe(FT_Error error) {
    const char* text = FT_Error_String(error);
    if (text != nullptr) return text;
    char code[32];
    std::snprintf(code, sizeof code, "FreeType error 0x%02X", static_cast<unsigned>(error));
    return code;
}

FT_Library library() {
    // A new request for the library cancels a postponed shutdown, so closing the last face no
    // longer ends it.
    gShutdownPending = false;
    if (gLibrary == nullptr) {
        FT_Error error = FT_Init_FreeType(&gLibrary);
        if (error != 0) {
            log("FreeType: the library cannot start (%s)", describe(error).c_str());
            gLibrary = nullptr;
            return nullptr;
        }
        FT_UInt spread = kDistanceFieldSpread;
        // Set once at start, before a glyph is drawn: a shape 10 pixels wide comes out 16 wide,
        // with 3 on each side.
        FT_Property_Set(gLibrary, "sdf", "spread", &spread);
    }
    return gLibrary;
}

void endLibrary() {
    // Callers make sure no face is open: FreeType destroys remaining faces here, and the cached
    // bytes go right after.
    FT_Done_FreeType(gLibrary);
    gLibrary = nullptr;
    gShutdownPending = false;
    fontDataCache().clear();
}

const FontData* acquireFontData(const std::string& path) {
    auto& cache = fontDataCache();
    auto it = cache.find(path);
    if (it == cache.end()) {
        FileUtils* files = FileUtils::instance();
        if (files == nullptr) {
            log("font %s: the file-system service is not available", path.c_str());
            return nullptr;
        }
        // A failed read adds no entry, so a later request tries the file again.
        Data bytes = files->readDataFile(path);
        if (bytes.isNull()) {
            log("font %s: the file cannot be read", path.c_str());
            return nullptr;
        }
        it = cache.emplace(path, FontData()).first;
        it->second.bytes = std::move(bytes);
    }
    ++it->second.users;
    // Other insertions do not move the entry, so the pointer holds at least until the matching
    // releaseFontData.
    return &it->second;
}

void releaseFontData(const std::string& path) {
    auto& cache = fontDataCache();
    auto it = cache.find(path);
    if (it != cache.end() && --it->second.users <= 0) cache.erase(it);
}

// Copies a FreeType bitmap of any depth into 8-bit coverage, rows top first.
bool copyBitmap(const FT_Bitmap& source, std::vector<std::uint8_t>* pixels, int* width, int* rows) {
    *width = 0;
    *rows = 0;
    pixels->clear();
    if (source.width == 0 || source.rows == 0 || source.buffer == nullptr) return true;
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    // Alignment 1 leaves no padding between rows. The result has a byte per pixel, but its values
    // run from 0 to num_grays - 1, not necessarily to 255.
    FT_Error error = FT_Bitmap_Convert(gLibrary, &source, &gray, 1);
    if (error != 0 || gray.buffer == nullptr) {
        FT_Bitmap_Done(gLibrary, &gray);
        log("FreeType: a bitmap of pixel mode %d cannot be converted (%s)", source.pixel_mode,
            describe(error).c_str());
        return false;
    }
    const int w = static_cast<int>(gray.width);
    const int h = static_cast<int>(gray.rows);
    const int levels = std::max(2, static_cast<int>(gray.num_grays));
    // With h 3 and pitch -10, top is buffer + 20 and the rows are read at 20, 10 and 0.
    const int pitch = gray.pitch;
    // A negative pitch means the rows are stored bottom first.
    const std::uint8_t* top =
        pitch >= 0 ? gray.buffer : gray.buffer + static_cast<std::ptrdiff_t>(h - 1) * -pitch;
    pixels->resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = top + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t* out = pixels->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        if (levels == 256) {
            std::memcpy(out, row, static_cast<std::size_t>(w));
        } else {
            // Stretches the range to 0..255: with 4 levels a 2 becomes 2 * 255 / 3 = 170, with 2
            // levels a 1 becomes 255.
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t>(std::min(row[x], static_cast<std::uint8_t>(levels - 1)) *
                                                   255 / (levels - 1));
        }
    }
    *width = w;
    *rows = h;
    FT_Bitmap_Done(gLibrary, &gray);
    return true;
}

// The code page 936 double-byte code of a character, 0 when it has none.
unsigned long gbCode(char32_t codePoint) {
    const std::string bytes = encodeInCodePage(936, codePoint);
    // Anything but two bytes counts as no code. The bytes 0xB0 0xA1 give 0xB0A1.
    if (bytes.size() != 2) return 0;
    return (static_cast<unsigned long>(static_cast<unsigned char>(bytes[0])) << 8) |
           static_cast<unsigned char>(bytes[1]);
}

}  // namespace

FontFreeType* FontFreeType::create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                   const std::string& customGlyphs, bool distanceField, float outline) {
    auto* font = new (std::nothrow) FontFreeType();
    if (font == nullptr) return nullptr;
    if (!font->init(fontPath, fontSize, glyphs, customGlyphs, distanceField, outline)) {
        // The destructor undoes whatever init had finished by then.
        font->release();
        return nullptr;
    }
    font->autorelease();
    return font;
}

// Acquires stroker, font bytes and face in turn and records each in a member at once, so the
// destructor can undo an init that stops half way. It expects a fresh object.
bool FontFreeType::init(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                        const std::string& customGlyphs, bool distanceField, float outline) {
    fontPath_ = fontPath;
    glyphs_ = glyphs;
    customGlyphs_ = customGlyphs;
    const float scale = TextScale::pixelsPerPoint();
    // An outline and a distance field do not go together: the outline wins.
    distanceField_ = distanceField && outline <= 0.0f;

    // FreeType takes sizes in 1/64 units: size 12 at 2 pixels per point gives 12 * 64 * 2 = 1536.
    // A size of 0.01 at scale 1 truncates to 0 and is refused below.
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(fontSize * 64.0f * scale);
    if (!(fontSize > 0.0f) || charSize <= 0) {
        log("font %s: size %.2f is too small to draw", fontPath.c_str(), static_cast<double>(fontSize));
        return false;
    }
    if (library() == nullptr) return false;

    if (outline > 0.0f) {
        outlineSize_ = outline * scale;
        FT_Stroker stroker = nullptr;
        FT_Error error = FT_Stroker_New(gLibrary, &stroker);
        if (error != 0) {
            log("font %s: no stroker for the outline (%s)", fontPath.c_str(), describe(error).c_str());
            return false;
        }
        stroker_ = stroker;
        // The radius is in 1/64 pixels too: an outline of 2 at scale 1 gives 128.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outlineSize_ * 64.0f), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }

    const FontData* data = acquireFontData(fontPath);
    if (data == nullptr) return false;
    // Set before the face is opened, so a file FreeType rejects still gives its use back.
    holdsFontData_ = true;

    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(gLibrary, data->bytes.getBytes(),
                                        static_cast<FT_Long>(data->bytes.getSize()), 0, &face);
    if (error != 0) {
        log("font %s: FreeType cannot open it (%s)", fontPath.c_str(), describe(error).c_str());
        return false;
    }
    face_ = face;
    ++gOpenFaces;

    // Unicode is preferred; failing that, the first map with a known encoding is taken, and
    // encoding_ tells charCodeFor how to translate.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        encoding_ = FT_ENCODING_UNICODE;
    } else {
        FT_CharMap chosen = nullptr;
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                chosen = face->charmaps[i];
                break;
            }
        }
        if (chosen == nullptr || FT_Set_Charmap(face, chosen) != 0) {
            log("font %s: no usable character map", fontPath.c_str());
            return false;
        }
        encoding_ = chosen->encoding;
    }

    // At 72 dpi a point equals a pixel, so charSize is the pixel size times 64.
    error = FT_Set_Char_Size(face, charSize, charSize, 72, 72);
    if (error != 0) {
        log("font %s: size %.2f is refused (%s)", fontPath.c_str(), static_cast<double>(fontSize),
            describe(error).c_str());
        return false;
    }
    // The descender is negative, so subtracting adds it: 1152 and -320 make 1472, or 23 pixels
    // after the shift by 6.
    lineHeight_ = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    ascender_ = static_cast<int>(face->size->metrics.ascender >> 6);
    return true;
}

// The order matters: the face reads the cached bytes in place, so it closes before they are
// released, and the library ends last.
FontFreeType::~FontFreeType() {
    if (stroker_ != nullptr) FT_Stroker_Done(stroker_);
    if (face_ != nullptr) {
        FT_Done_Face(face_);
        --gOpenFaces;
    }
    if (holdsFontData_) releaseFontData(fontPath_);
    if (gShutdownPending && gOpenFaces == 0 && gLibrary != nullptr) endLibrary();
}

void FontFreeType::shutdownFreeType() {
    if (gLibrary == nullptr) return;
    if (gOpenFaces > 0) {
        // Ending the library would free faces that live atlases still draw
        // from; the last face to close ends it instead.
        log("FreeType: %d font face(s) still open; the library ends when the last one closes", gOpenFaces);
        gShutdownPending = true;
        return;
    }
    endLibrary();
}

int FontFreeType::openFaceCount() {
    return gOpenFaces;
}

bool FontFreeType::isFreeTypeRunning() {
    return gLibrary != nullptr;
}

FontAtlas* FontFreeType::buildFontAtlas() {
    // One atlas per font at a time: while it lives, further calls return the same one.
    if (atlas_ != nullptr) return atlas_;
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (atlas == nullptr) return nullptr;
    // The atlas holds the font, so the font does not keep the atlas alive in turn; forgetAtlas
    // clears this pointer, and callers must retain the autoreleased result.
    atlas_ = atlas;
    atlas->autorelease();
    const std::u32string preset = glyphCollectionText();
    if (!preset.empty()) atlas->prepareGlyphs(preset);
    return atlas;
}

void FontFreeType::forgetAtlas(const FontAtlas* atlas) {
    if (atlas_ == atlas) atlas_ = nullptr;
}

std::u32string FontFreeType::glyphCollectionText() const {
    std::u32string text;
    switch (glyphs_) {
        case GlyphCollection::DYNAMIC:
            break;
        case GlyphCollection::NEHE:
        case GlyphCollection::ASCII:
            // NEHE gets the 95 characters 32 to 126; ASCII adds the 96 from 0xA0 to 0xFF, 191 in
            // total.
            for (char32_t c = 32; c < 127; ++c) text.push_back(c);
            if (glyphs_ == GlyphCollection::ASCII) {
                for (char32_t c = 0xA0; c <= 0xFF; ++c) text.push_back(c);
            }
            break;
        case GlyphCollection::CUSTOM:
            if (!utf8ToUtf32(customGlyphs_, text)) {
                log("font %s: the custom glyphs are not valid UTF-8; none are built in advance",
                    fontPath_.c_str());
                text.clear();
            }
            break;
    }
    return text;
}

unsigned long FontFreeType::charCodeFor(char32_t codePoint) const {
    // Codes below 256 pass unchanged, and a character without a double-byte code becomes 0.
    if (encoding_ == FT_ENCODING_GB2312 && codePoint >= 256) return gbCode(codePoint);
    return codePoint;
}

bool FontFreeType::hasGlyph(char32_t codePoint) const {
    // Index 0 is FreeType's missing glyph.
    return face_ != nullptr && FT_Get_Char_Index(face_, charCodeFor(codePoint)) != 0;
}

bool FontFreeType::renderGlyph(char32_t codePoint, Bitmap* out) const {
    *out = Bitmap();
    if (face_ == nullptr) return false;
    // A distance field is computed from the unhinted outline in a separate step below; otherwise
    // loading already renders the bitmap.
    const FT_Int32 flags = FT_LOAD_NO_AUTOHINT | (distanceField_ ? FT_LOAD_NO_HINTING : FT_LOAD_RENDER);
    FT_Error error = FT_Load_Char(face_, charCodeFor(codePoint), flags);
    if (error != 0) {
        log("font %s: FreeType cannot load the glyph of U+%04X (%s)", fontPath_.c_str(),
            static_cast<unsigned>(codePoint), describe(error).c_str());
        return false;
    }
    FT_GlyphSlot slot = face_->glyph;
    out->xAdvance = static_cast<int>(slot->metrics.horiAdvance >> 6);
    // A bitmap-only glyph skips this and is copied as plain coverage.
    if (distanceField_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (slot->outline.n_points == 0) return true;  // no ink
        error = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
        if (error != 0) {
            log("font %s: FreeType cannot draw the distance field of U+%04X (%s)", fontPath_.c_str(),
                static_cast<unsigned>(codePoint), describe(error).c_str());
            return false;
        }
    }
    if (!copyBitmap(slot->bitmap, &out->pixels, &out->width, &out->rows)) {
        log("font %s: the glyph of U+%04X is in a bitmap format this engine cannot use", fontPath_.c_str(),
            static_cast<unsigned>(codePoint));
        return false;
    }
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // strokeGlyph loads the character again and overwrites the slot, so the metrics must be in out
    // by now.
    if (stroker_ != nullptr) return strokeGlyph(codePoint, out);
    return true;
}

// Adds the stroked border: the result has two channels, glyph-plus-outline
// coverage and glyph coverage, over the box that holds both.
bool FontFreeType::strokeGlyph(char32_t codePoint, Bitmap* glyph) const {
    Bitmap border;
    // Loads the outline this time, since a rendered bitmap cannot be stroked.
    FT_Error error = FT_Load_Char(face_, charCodeFor(codePoint), FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT);
    if (error == 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face_->glyph->outline.n_points > 0) {
        FT_Glyph stroked = nullptr;
        error = FT_Get_Glyph(face_->glyph, &stroked);
        // The 0 picks the outer border, and the 1 here and in the next call frees the glyph being
        // replaced, so one FT_Done_Glyph is enough.
        if (error == 0) error = FT_Glyph_StrokeBorder(&stroked, stroker_, 0, 1);
        if (error == 0) error = FT_Glyph_To_Bitmap(&stroked, FT_RENDER_MODE_NORMAL, nullptr, 1);
        if (error == 0) {
            auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(stroked);
            if (copyBitmap(bitmapGlyph->bitmap, &border.pixels, &border.width, &border.rows)) {
                border.left = bitmapGlyph->left;
                border.top = bitmapGlyph->top;
            } else {
                error = FT_Err_Invalid_Argument;
            }
        }
        if (stroked != nullptr) FT_Done_Glyph(stroked);
        if (error != 0) {
            log("font %s: FreeType cannot stroke the outline of U+%04X (%s)", fontPath_.c_str(),
                static_cast<unsigned>(codePoint), describe(error).c_str());
            return false;
        }
    }
    if (border.width == 0 || border.rows == 0) {
        // Nothing to stroke (a space, or a bitmap-only glyph): the glyph is its own outline.
        border.left = glyph->left;
        border.top = glyph->top;
    }
    const bool hasGlyph = glyph->width > 0 && glyph->rows > 0;
    const bool hasBorder = border.width > 0 && border.rows > 0;
    if (!hasGlyph && !hasBorder) {
        glyph->pixels.clear();
        return true;
    }
    // Takes the box around both bitmaps, with y growing upwards. A border at left -1, top 11, 12 x
    // 13 and a glyph at left 1, top 9, 8 x 9 give left -1, right 11, top 11, bottom -2.
    int left = hasBorder ? border.left : glyph->left;
    int top = hasBorder ? border.top : glyph->top;
    int right = hasBorder ? border.left + border.width : glyph->left + glyph->width;
    int bottom = hasBorder ? border.top - border.rows : glyph->top - glyph->rows;
    if (hasGlyph) {
        left = std::min(left, glyph->left);
        top = std::max(top, glyph->top);
        right = std::max(right, glyph->left + glyph->width);
        bottom = std::min(bottom, glyph->top - glyph->rows);
    }
    const int width = right - left;
    const int rows = top - bottom;
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 2, 0);
    // Writes one bitmap at its place in the box; the glyph above starts at column 2, row 2.
    // Channel 0 keeps the larger value of both passes, channel 1 the glyph's: border 80 and glyph
    // 255 end as (255, 255), border 200 alone as (200, 0).
    auto put = [&](const Bitmap& b, int channel) {
        for (int y = 0; y < b.rows; ++y) {
            const int my = (top - b.top) + y;
            for (int x = 0; x < b.width; ++x) {
                const int mx = (b.left - left) + x;
                const std::uint8_t v =
                    b.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) +
                             static_cast<std::size_t>(x)];
                std::uint8_t* dst = &merged[(static_cast<std::size_t>(my) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(mx)) *
                                            2];
                if (channel == 1) dst[1] = v;
                dst[0] = std::max(dst[0], v);
            }
        }
    };
    if (hasBorder) put(border, 0);
    if (hasGlyph) put(*glyph, 1);
    // Replaced only now, because put reads the old pixels and size.
    glyph->pixels.swap(merged);
    glyph->width = width;
    glyph->rows = rows;
    glyph->left = left;
    glyph->top = top;
    return true;
}

// Entry i is the shift in pixels between characters i - 1 and i, so entry 0 stays 0. A missing
// glyph breaks the pair on both sides.
std::vector<int> FontFreeType::kerningFor(const std::u32string& text) const {
    std::vector<int> kernings(text.size(), 0);
    if (face_ == nullptr || !FT_HAS_KERNING(face_)) return kernings;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const FT_UInt current = FT_Get_Char_Index(face_, charCodeFor(text[i]));
        if (i > 0 && previous != 0 && current != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(face_, previous, current, FT_KERNING_DEFAULT, &delta) == 0) {
                kernings[i] = static_cast<int>(delta.x >> 6);
            }
        }
        previous = current;
    }
    return kernings;
}

// Scales the height of the font-wide box from font units: 2400 units at a y_scale of 49152 (16.16)
// give 1800, which the shift turns into 28 pixels.
int FontFreeType::maxGlyphHeight() const {
    if (face_ == nullptr) return 0;
    return static_cast<int>(FT_MulFix(face_->bbox.yMax - face_->bbox.yMin, face_->size->metrics.y_scale) >>
                            6);
}

}  // namespace engine
