/*
 * Draws a string into a texture on the CPU and uploads the result. renderText finds a font file,
 * rasterises each distinct code point once into a local map, and lets TextLayout place the letters
 * through a lookup into that map. The glyph bitmaps are then summed into a one-byte coverage
 * buffer, which is coloured and handed to the texture. The font, glyphs and buffers live only for
 * the call.
 */
#include "engine/2d/SystemFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/TextLayout.h"
#include "engine/2d/TextScale.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/InstalledFont.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {

// Larger pictures of text are refused rather than allocated.
constexpr long long kMaxPixels = 4096LL * 4096LL;

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool looksLikeFontFile(const std::string& name) {
    const std::string lower = lowerCase(name);
    for (const char* suffix : {".ttf", ".ttc", ".otf"}) {
        const std::size_t n = std::char_traits<char>::length(suffix);
        // The suffix test ignores case, and the strict comparison means a bare ".ttf" does not
        // count as a file name.
        if (lower.size() > n && lower.compare(lower.size() - n, n, suffix) == 0) return true;
    }
    return false;
}

struct RenderedGlyph {
    GlyphInfo info;
    FontFreeType::Bitmap bitmap;
};

}  // namespace

std::string SystemFont::findFontFile(const std::string& fontName) {
    if (looksLikeFontFile(fontName)) {
        FileUtils* files = FileUtils::instance();
        const std::string path = files != nullptr ? files->resolvePath(fontName) : std::string();
        // A font file that cannot be found is not an error here: the same string is then tried as
        // a family name.
        if (!path.empty() && files->fileExists(path)) return path;
    }
    return installedFontFile(fontName);
}

RefPtr<Texture2D> SystemFont::renderText(const Request& request) {
    std::u32string text;
    if (request.text.empty()) return nullptr;
    if (!utf8ToUtf32(request.text, text)) {
        log("system font: the text is not valid UTF-8");
        return nullptr;
    }
    const std::string path = findFontFile(request.fontName);
    if (path.empty()) return nullptr;
    RefPtr<FontFreeType> font =
        FontFreeType::create(path, request.fontSize, GlyphCollection::DYNAMIC, "", false, 0.0f);
    if (!font) return nullptr;  // logged by the font

    const float scale = TextScale::pixelsPerPoint();
    std::unordered_map<char32_t, RenderedGlyph> glyphs;
    for (char32_t c : text) {
        // A code point the font lacks gets no entry, so the lookup below returns null and the
        // layout gives it neither width nor pixels.
        if (glyphs.count(c) != 0 || !font->hasGlyph(c)) continue;
        RenderedGlyph& glyph = glyphs[c];
        if (!font->renderGlyph(c, &glyph.bitmap)) continue;  // logged; no definition: no space
        glyph.info.xAdvance = glyph.bitmap.xAdvance;
        // Width and height go in as points, while the advance and offsets stay in pixels because
        // TextLayout divides those by the scale itself. At scale 2 a bitmap 24 pixels wide has
        // width 12.
        glyph.info.width = static_cast<float>(glyph.bitmap.width) / scale;
        glyph.info.height = static_cast<float>(glyph.bitmap.rows) / scale;
        glyph.info.offsetX = static_cast<float>(glyph.bitmap.left);
        // Distance from the top of the line down to the top of the bitmap: an ascender of 20 and a
        // bitmap top of 15 give 5 pixels.
        glyph.info.offsetY = static_cast<float>(font->getAscender() - glyph.bitmap.top);
        // A blank glyph that still advances, such as a space, must stay valid to the layout; the
        // drawing loop skips it by its zero bitmap width.
        glyph.info.valid = glyph.bitmap.width > 0 || glyph.info.xAdvance != 0;
    }
    auto lookup = [&glyphs](char32_t c) -> const GlyphInfo* {
        auto it = glyphs.find(c);
        return it == glyphs.end() ? nullptr : &it->second.info;
    };

    TextLayout layout;
    TextLayout::Settings settings;
    settings.contentScale = scale;
    settings.lineHeight = static_cast<float>(font->getLineHeight());
    // The requested width serves both as wrapping limit and as alignment box; 0 turns wrapping off
    // and lets the longest line set the width.
    settings.maxLineWidth = request.dimensions.width;
    settings.labelWidth = request.dimensions.width;
    settings.labelHeight = request.dimensions.height;
    settings.hAlignment = request.hAlignment;
    settings.vAlignment = request.vAlignment;
    layout.run(settings, text, font->kerningFor(text), lookup);

    // Rounded up so that a partly covered last pixel is kept: 50.3 points at scale 2 are 100.6
    // pixels and become 101.
    const long long width = static_cast<long long>(std::ceil(layout.contentSize().width * scale));
    const long long height = static_cast<long long>(std::ceil(layout.contentSize().height * scale));
    if (width <= 0 || height <= 0) {
        log("system font: the text has no size to draw");
        return nullptr;
    }
    // The limit is on the area, not on each side, and the product is taken in 64 bits so that it
    // is compared before any narrowing.
    if (width * height > kMaxPixels) {
        log("system font: %lld x %lld pixels of text are more than one texture takes", width, height);
        return nullptr;
    }

    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width * height), 0);
    for (std::size_t i = 0; i < layout.letters().size(); ++i) {
        const TextLayout::Letter& letter = layout.letters()[i];
        if (!letter.valid) continue;
        auto it = glyphs.find(letter.codePoint == 0xA0 ? 0x20 : letter.codePoint);
        if (it == glyphs.end() || it->second.bitmap.width <= 0) continue;
        const FontFreeType::Bitmap& bitmap = it->second.bitmap;
        const Vec2 topLeft = layout.letterPosition(i);
        const long long left = std::lround(topLeft.x * scale);
        // Layout y grows upwards from the bottom, while buffer rows run down from the top. With a
        // content height of 30, a letter top at 25 and scale 2, drawing starts at row 10.
        const long long top = std::lround((layout.contentSize().height - topLeft.y) * scale);
        for (int y = 0; y < bitmap.rows; ++y) {
            const long long row = top + y;
            // Text larger than fixed dimensions reaches past the buffer, so rows and columns
            // outside it are dropped here.
            if (row < 0 || row >= height) continue;
            for (int x = 0; x < bitmap.width; ++x) {
                const long long column = left + x;
                if (column < 0 || column >= width) continue;
                std::uint8_t& target = coverage[static_cast<std::size_t>(row * width + column)];
                const std::uint8_t value =
                    bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                                  static_cast<std::size_t>(x)];
                // Neighbouring glyphs can overlap, so the sum is capped: 200 + 100 gives 255
                // instead of wrapping round to 44.
                target = static_cast<std::uint8_t>(std::min(255, target + value));
            }
        }
    }

    std::vector<std::uint8_t> rgba(coverage.size() * 4);
    const Rgba8& color = request.color;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        // Colour channels are scaled by the final alpha, which makes the pixels premultiplied.
        // Coverage 128 with colour alpha 128 gives alpha 64, and a red of 255 becomes 64.
        const unsigned alpha = coverage[i] * color.a / 255u;
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(color.r * alpha / 255u);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(color.g * alpha / 255u);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(color.b * alpha / 255u);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    Image::MipmapLevel level;
    // The level only points into rgba, so the vector has to stay alive and unresized until
    // initFromMipmaps returns.
    level.address = rgba.data();
    level.length = static_cast<int>(rgba.size());
    if (!texture->initFromMipmaps(&level, 1, backend::PixelFormat::RGBA8888, backend::PixelFormat::RGBA8888,
                                  static_cast<int>(width), static_cast<int>(height), true)) {
        return nullptr;  // logged by the texture
    }
    return texture;
}

}  // namespace engine
