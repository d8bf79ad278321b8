// TrueType labels drawn by the director into a real window and read back
// before the swap: where the glyphs land, in which colour, how glyph pages
// fill and grow, and what the effects add. Layout and the other state of
// labels: label_headless_test.cpp. Every test ends with the director's
// purge, which must leave no atlas and no FreeType.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "FontTestFiles.h"
#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontAtlasRegistry.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TextScale.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/base/Utf8.h"
#include "engine/renderer/CaptureScreenCallbackCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

using namespace engine;
using lornfell_test::kFontPath;
using lornfell_test::kStatusFontPath;
using lornfell_test::latinFontPath;
using Pixel = std::array<int, 4>;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;
// Equals the clear colour set in SetUp, since inkBox counts every pixel that differs from it.
// Change one and the other must follow.
const Pixel kWhite{255, 255, 255, 255};

// A box in window pixels, rows counted from the top.
struct PixelBox {
    // The defaults form an inverted box, so the first pixel fed through min and max sets all four
    // edges, and a box that got none stays empty. Right and bottom are inclusive: a box one pixel
    // wide has left equal to right.
    int left = kWidth;
    int top = kHeight;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
};

// Runs the director against a real window and keeps a copy of each frame for the tests to examine.
// A test adds labels to the scene, calls drawFrame, then reads pixels through at, inkBox and
// hasPixel, comparing them with node boxes turned into window rows by boxOf. Content scale and
// text scale are global, so TearDown puts both back for the next test.
class LabelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::instance();
        view = GLViewImpl::createWindowed("Lornfell label test", Rect(0, 0, kWidth, kHeight), 1.0f, false);
        ASSERT_NE(view, nullptr) << "needs an X display (scripts/with-display.sh)";
        director->setGLView(view);
        director->setClearColor(RgbaF(1.0f, 1.0f, 1.0f, 1.0f));
        // The very high global order sorts the capture behind the label's own draw commands, so it
        // reads the finished picture.
        capture.init(1.0e9f);
        // The pixels are copied, four bytes each, because the tests look at them after the frame
        // is over. A full frame is 400 * 200 * 4 = 320000 bytes.
        capture.func = [this](const unsigned char* data, std::size_t width, std::size_t height) {
            pixels.assign(data, data + width * height * 4);
            capturedWidth = width;
            capturedHeight = height;
        };
        // The command is queued afresh in every frame, after the scene has been visited. It is a
        // member of the fixture because the renderer is handed its address and uses it later in
        // the same frame.
        director->getEventDispatcher()->addCustomListener(Director::EVENT_AFTER_VISIT, [this](EventCustom*) {
            director->getRenderer()->addCommand(&capture);
        });
        scene = Scene::create();
        director->startWithScene(scene);
    }

    void TearDown() override {
        if (director == nullptr) return;
        director->setContentScale(1.0f);
        TextScale::set(0.0f);
        // The order matters here: pooled objects go first, then end() is followed by one more
        // frame in which the director shuts down, and the pool is cleared again for whatever that
        // released. Only then can the atlas table and FreeType be expected to be gone.
        ReleasePoolStack::instance()->getCurrentPool()->clear();
        director->end();
        director->runFrame();
        ReleasePoolStack::instance()->getCurrentPool()->clear();
        // The purge let go of every atlas, and then of FreeType.
        EXPECT_TRUE(FontAtlasRegistry::keys().empty());
        EXPECT_FALSE(FontFreeType::isFreeTypeRunning());
        EXPECT_EQ(FontFreeType::openFaceCount(), 0);
    }

    // Emptying the pixels first keeps a test from reading the previous frame. The size checks
    // confirm that one design point is one window pixel, which boxOf relies on. A failed ASSERT
    // leaves this helper only, not the test that called it.
    void drawFrame() {
        pixels.clear();
        director->runFrame();
        ASSERT_EQ(capturedWidth, static_cast<std::size_t>(kWidth));
        ASSERT_EQ(capturedHeight, static_cast<std::size_t>(kHeight));
    }

    // Rows are stored from the top, without padding. Pixel (30, 50) in a 400 wide capture starts
    // at byte (50 * 400 + 30) * 4 = 80120. There is no range check, so callers keep x and y inside
    // the window, and a frame must have been captured.
    Pixel at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * capturedWidth + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    // Pixels that differ from the white clear colour.
    PixelBox inkBox(int* count = nullptr) const {
        PixelBox box;
        int n = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (at(x, y) == kWhite) continue;
                ++n;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        if (count != nullptr) *count = n;
        return box;
    }

    // Whether some pixel inside the box is within tolerance of the colour.
    bool hasPixel(const Pixel& colour, int tolerance, const PixelBox& within) const {
        for (int y = std::max(0, within.top); y <= std::min(kHeight - 1, within.bottom); ++y) {
            for (int x = std::max(0, within.left); x <= std::min(kWidth - 1, within.right); ++x) {
                const Pixel p = at(x, y);
                bool close = true;
                for (int c = 0; c < 4; ++c) close = close && std::abs(p[c] - colour[c]) <= tolerance;
                if (close) return true;
            }
        }
        return false;
    }
    bool hasPixel(const Pixel& colour, int tolerance = 2) const {
        return hasPixel(colour, tolerance, PixelBox{0, 0, kWidth - 1, kHeight - 1});
    }

    // A node's box in window pixels (design points are pixels here).
    static PixelBox boxOf(const Rect& r) {
        PixelBox box;
        box.left = static_cast<int>(std::floor(r.origin.x));
        box.right = static_cast<int>(std::ceil(r.origin.x + r.size.width)) - 1;
        box.top = kHeight - static_cast<int>(std::ceil(r.origin.y + r.size.height));
        box.bottom = kHeight - static_cast<int>(std::floor(r.origin.y)) - 1;
        return box;
    }

    // Slack widens the outer box by that many pixels on each side, for text whose filtered edges
    // may spill a little.
    static bool inside(const PixelBox& inner, const PixelBox& outer, int slack = 0) {
        return inner.left >= outer.left - slack && inner.right <= outer.right + slack &&
               inner.top >= outer.top - slack && inner.bottom <= outer.bottom + slack;
    }

    // The anchor is moved to the lower left corner, so setPosition places that corner of the box.
    // Returns null when the label cannot be created, which callers must check.
    Label* addLabel(const std::string& text, float size, const Size& dimensions = Size::ZERO,
                    const std::string& font = kFontPath) {
        Label* label =
            Label::createFromTtf(text, font, size, dimensions, TextHAlignment::LEFT, TextVAlignment::TOP);
        if (label == nullptr) return nullptr;
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        scene->addChild(label);
        return label;
    }

    // Sum of the advances of a text in the label's atlas, in pixels.
    static float advances(Label* label, const std::u32string& text) {
        float sum = 0.0f;
        for (char32_t c : text) {
            // A new info for each character keeps a failed lookup from adding the previous glyph's
            // advance. The sum leaves out kerning and the content scale, so it equals the content
            // width only where neither plays a part.
            GlyphInfo info;
            label->getFontAtlas()->glyphInfoFor(c, &info);
            sum += static_cast<float>(info.xAdvance);
        }
        return sum;
    }

    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    Scene* scene = nullptr;
    CaptureScreenCallbackCommand capture;
    std::vector<unsigned char> pixels;
    std::size_t capturedWidth = 0;
    std::size_t capturedHeight = 0;
};

TEST_F(LabelWindowTest, CjkTextLandsInsideItsBoxInTheTextColourAndTheNodeColourTintsIt) {
    Label* label = addLabel("正在下载:37%", 32.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(200, 40, 20, 255));
    label->setPosition(20.0f, 60.0f);
    drawFrame();

    int count = 0;
    const PixelBox ink = inkBox(&count);
    const PixelBox box = boxOf(label->getBoundingBox());
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(count, 300);
    EXPECT_TRUE(inside(ink, box)) << "ink " << ink.left << "," << ink.top << " .. " << ink.right << ","
                                  << ink.bottom << " box " << box.left << "," << box.top << " .. "
                                  << box.right << "," << box.bottom;
    // Nine glyphs across most of the box, one page, one draw.
    EXPECT_GT(ink.right - ink.left, (box.right - box.left) * 3 / 4);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    // Fully covered pixels show the text colour itself.
    EXPECT_TRUE(hasPixel({200, 40, 20, 255}, 1));
    // The CJK font has no ':', digits or '%': those take no room at all.
    EXPECT_FLOAT_EQ(label->getContentSize().width, advances(label, U"正在下载"));
    // Characters 4 to 7 are ':', '3', '7' and '%'. They keep their entries in the letter list,
    // marked invalid, so indices still match the string.
    for (std::size_t i = 4; i < 8; ++i) EXPECT_FALSE(label->getLetterInfos()[i].valid) << i;
    // The text colour lives in the program: the vertices stay white.
    ASSERT_EQ(label->getBatchCount(), 1u);
    ASSERT_NE(label->getQuads(0), nullptr);
    EXPECT_EQ(label->getQuads(0)->tl.colors, Rgba8::WHITE);

    // The node colour goes into the vertices and multiplies the text colour.
    label->setColor(Rgb8(0, 255, 128));
    // The quads are read before the next frame: setColor has to rewrite the existing vertices at
    // once.
    EXPECT_EQ(label->getQuads(0)->br.colors, Rgba8(0, 255, 128, 255));
    drawFrame();
    // Each channel is text colour times node colour over 255: 200 * 0 = 0, 40 * 255 / 255 = 40 and
    // 20 * 128 / 255 = 10 after rounding. The check after it makes sure that no untinted glyph
    // remains.
    EXPECT_TRUE(hasPixel({0, 40, 10, 255}, 2));
    EXPECT_FALSE(hasPixel({200, 40, 20, 255}, 1));
}

TEST_F(LabelWindowTest, TheStatusLineDrawsEveryGlyphWithAFontThatHasLatinToo) {
    Label* label = addLabel("正在下载:37%", 32.0f, Size::ZERO, kStatusFontPath);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(200, 40, 20, 255));
    label->setPosition(20.0f, 60.0f);
    drawFrame();

    const std::u32string text = U"正在下载:37%";
    ASSERT_EQ(label->getLetterInfos().size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) EXPECT_TRUE(label->getLetterInfos()[i].valid) << i;
    // Unlike with the CJK font, the whole string counts towards the width here, because every
    // character has a glyph.
    EXPECT_FLOAT_EQ(label->getContentSize().width, advances(label, text));

    int count = 0;
    const PixelBox ink = inkBox(&count);
    const PixelBox box = boxOf(label->getBoundingBox());
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, box));
    // The digits and the '%' draw too: ink reaches the last tenth of the box.
    EXPECT_GT(ink.right, box.right - (box.right - box.left) / 10);
    EXPECT_TRUE(hasPixel({200, 40, 20, 255}, 1));
}

TEST_F(LabelWindowTest, AScaledLineCentredOnItsPositionInksOnlyItsBox) {
    // Must be set before the label is created, so that its glyphs are rasterised at double size
    // and then drawn at half of it. That filtering is why the box gets a pixel of slack and black
    // a tolerance of 60.
    director->setContentScale(2.0f);
    Label* label = addLabel("Loading: 10%", 16.0f, Size::ZERO, latinFontPath());
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 0, 255));
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(200.0f, 100.0f);
    drawFrame();
    const PixelBox ink = inkBox();
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, boxOf(label->getBoundingBox()), 1));
    EXPECT_TRUE(hasPixel({0, 0, 0, 255}, 60));
}

TEST_F(LabelWindowTest, ALongLatinLineWrapsWithinItsWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps running past the edge";
    // A height of 0 leaves the label as tall as its lines need, while the width of 150 forces the
    // wrapping.
    Label* label = addLabel(text, 16.0f, Size(150.0f, 0.0f), latinFontPath());
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 0, 255));
    label->setPosition(30.0f, 20.0f);

    drawFrame();
    const PixelBox ink = inkBox();
    const PixelBox box = boxOf(label->getBoundingBox());
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, box, 1));
    // The label starts at x = 30 and is 150 wide, so this bound holds even if the label reported a
    // box that was too wide.
    EXPECT_LE(ink.right, 30 + 150);
    // Ink on the first and on the last line.
    const int lineHeight = static_cast<int>(label->getLineHeight());
    // Each band is one line height tall, measured inwards from the top and from the bottom of the
    // box. Ink in both shows that the wrapped lines fill the box from end to end.
    EXPECT_TRUE(
        hasPixel({0, 0, 0, 255}, 60, PixelBox{box.left, box.top, box.right, box.top + lineHeight - 1}));
    EXPECT_TRUE(
        hasPixel({0, 0, 0, 255}, 60, PixelBox{box.left, box.bottom - lineHeight + 1, box.right, box.bottom}));
}

// Repeats the atlas's packing rule outside the atlas and compares the two after every glyph. A
// change to the packing, its gap or its page limit has to be made here as well.
TEST_F(LabelWindowTest, GlyphPagesFillRowByRowAndANewPageStartsExactlyWhenTheRowsRunOut) {
    TtfConfig config;
    config.fontFilePath = kFontPath;
    config.fontSize = 40.0f;
    FontAtlas* atlas = FontAtlasRegistry::atlasForTtf(config);
    ASSERT_NE(atlas, nullptr);
    const int lineHeight = static_cast<int>(atlas->getLineHeight());
    const int page = FontAtlas::kPageSize;

    std::u32string text;
    // The 260 consecutive ideographs, U+4E00 to U+4F03, must all exist in the font, and must be
    // too many for one page. The newPages check below confirms the second.
    for (char32_t c = 0x4E00; c < 0x4E00 + 260; ++c) text.push_back(c);
    int newPages = 0;
    int rowsStarted = 0;
    for (char32_t c : text) {
        // The pen and row height are read before prepareGlyphs, which moves them. Glyphs are added
        // one at a time so that each placement can be predicted from the state just before it.
        const int pageBefore = atlas->getCurrentPage();
        const int penX = atlas->getPenX();
        const int penY = atlas->getPenY();
        const int rowHeight = atlas->getRowHeight();
        ASSERT_TRUE(atlas->prepareGlyphs(std::u32string(1, c)));
        GlyphInfo glyph;
        ASSERT_TRUE(atlas->glyphInfoFor(c, &glyph)) << std::hex << static_cast<unsigned>(c);
        const int width = static_cast<int>(std::lround(glyph.width));
        // The packing reserves a whole line height for a new row, whatever the glyph's own height.
        // That holds only while no glyph is as tall as a line.
        ASSERT_LT(static_cast<int>(std::lround(glyph.height)), lineHeight);
        const bool newRow = penX + width > page;
        // A new page is considered only when the row is full. Say the page is 512, the line height
        // 48 and the row height 41. With penX 490 a glyph 30 wide ends at 520 and needs a new row.
        // At penY 400 the sum is 400 + 41 + 48 + 2 = 491, so the row starts at 441 on the same
        // page. At penY 440 it is 531, so the glyph opens the next page at (0, 0).
        const bool full = newRow && penY + rowHeight + lineHeight + 2 >= page;
        if (full) {
            ++newPages;
            EXPECT_EQ(glyph.page, pageBefore + 1);
            EXPECT_EQ(glyph.U, 0.0f);
            EXPECT_EQ(glyph.V, 0.0f);
        } else if (newRow) {
            ++rowsStarted;
            EXPECT_EQ(glyph.page, pageBefore);
            EXPECT_EQ(glyph.U, 0.0f);
            EXPECT_EQ(glyph.V, static_cast<float>(penY + rowHeight));
        } else {
            EXPECT_EQ(glyph.page, pageBefore);
            EXPECT_EQ(glyph.U, static_cast<float>(penX));
            EXPECT_EQ(glyph.V, static_cast<float>(penY));
        }
    }
    EXPECT_GE(newPages, 1);
    EXPECT_GT(rowsStarted, 5);
    // Pages are registered under consecutive numbers, each a 512 x 512 alpha texture.
    ASSERT_EQ(atlas->getPageCount(), newPages + 1);
    for (int i = 0; i < atlas->getPageCount(); ++i) {
        Texture2D* texture = atlas->getTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->getPixelsWide(), page);
        EXPECT_EQ(texture->getPixelsHigh(), page);
        EXPECT_EQ(texture->getPixelFormat(), backend::PixelFormat::A8);
    }

    // A label showing the first and the last glyph draws from two pages,
    // one command each, and both glyphs come out of their uploaded pages.
    std::string firstAndLast;
    ASSERT_TRUE(utf32ToUtf8(std::u32string{text.front(), text.back()}, firstAndLast));
    Label* label = addLabel(firstAndLast, 40.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 0, 255));
    label->setPosition(20.0f, 50.0f);
    // The same font file and size lead to the same table entry, so the label draws from the pages
    // filled above.
    EXPECT_EQ(label->getFontAtlas(), atlas);
    // Gives up the test's own hold on the atlas, and only once the label has one. The label keeps
    // it alive for the reads below.
    FontAtlasRegistry::dropFontAtlas(atlas);
    drawFrame();
    EXPECT_EQ(label->getBatchCount(), static_cast<std::size_t>(atlas->getPageCount()));
    // The label has a batch for each page, but only the pages of its two glyphs hold quads and
    // reach the renderer.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2u);
    const PixelBox box = boxOf(label->getBoundingBox());
    const int middle = (box.left + box.right) / 2;
    // The first glyph lies in the left half of the box and the last one in the right half, so a
    // page that failed to upload would leave its half without ink.
    EXPECT_TRUE(hasPixel({0, 0, 0, 255}, 40, PixelBox{box.left, box.top, middle, box.bottom}));
    EXPECT_TRUE(hasPixel({0, 0, 0, 255}, 40, PixelBox{middle + 1, box.top, box.right, box.bottom}));
}

TEST_F(LabelWindowTest, OutlineAndShadowDrawUnderTheGlyphs) {
    Label* label = addLabel("正在", 48.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(255, 0, 0, 255));
    label->enableOutline(Rgba8(0, 0, 255, 255), 3);
    // With y pointing up, the offset of (6, -6) moves the shadow right and down, far enough to
    // show beyond the 3 pixel outline.
    label->enableShadow(Rgba8(0, 160, 0, 255), Size(6.0f, -6.0f));
    label->setPosition(40.0f, 60.0f);
    // The shadow is not reported as the label effect, even though it was enabled last.
    EXPECT_EQ(label->getLabelEffect(), Label::LabelEffect::OUTLINE);
    drawFrame();
    ASSERT_NE(label->getFontAtlas(), nullptr);
    // An outlined atlas uses RGBA pages in place of the plain A8 ones.
    EXPECT_EQ(label->getFontAtlas()->getTexture(0)->getPixelFormat(), backend::PixelFormat::RGBA8888);
    // Shadow, outline and glyphs: three draws of the one page.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 3u);
    EXPECT_TRUE(hasPixel({255, 0, 0, 255}, 2));
    EXPECT_TRUE(hasPixel({0, 0, 255, 255}, 2));
    EXPECT_TRUE(hasPixel({0, 160, 0, 255}, 2));

    // Without an argument this removes the outline and the shadow together. The wide tolerance of
    // 40 afterwards also rules out faint remains of either colour.
    label->disableEffect();
    drawFrame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    EXPECT_TRUE(hasPixel({255, 0, 0, 255}, 2));
    EXPECT_FALSE(hasPixel({0, 0, 255, 255}, 40));
    EXPECT_FALSE(hasPixel({0, 160, 0, 255}, 40));
}

TEST_F(LabelWindowTest, GlowDrawsFromADistanceFieldAtlas) {
    // Black lets a weak glow show as dark yellow, where on white it would fade into the
    // background. inkBox is of no use in this test. SetUp makes the clear colour white again for
    // the next one.
    director->setClearColor(RgbaF(0.0f, 0.0f, 0.0f, 1.0f));
    Label* label = addLabel("正在", 48.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(255, 0, 0, 255));
    label->enableGlow(Rgba8(255, 255, 0, 255));
    label->setPosition(40.0f, 60.0f);
    EXPECT_EQ(label->getLabelEffect(), Label::LabelEffect::GLOW);
    EXPECT_TRUE(label->getTtfSettings().distanceFieldEnabled);
    drawFrame();
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getFontAtlas()->getGlyphMargin(), 6);
    // Solid text inside the strokes, a yellow halo around them.
    EXPECT_TRUE(hasPixel({255, 0, 0, 255}, 8));
    bool halo = false;
    for (int y = 0; y < kHeight && !halo; ++y) {
        for (int x = 0; x < kWidth && !halo; ++x) {
            const Pixel p = at(x, y);
            // Halo pixels have red and green both lit and nearly equal, with almost no blue: (120,
            // 115, 0) passes. Pure text (255, 0, 0) and a text edge such as (255, 128, 0) fail on
            // the difference between red and green.
            halo = p[0] > 40 && p[1] > 40 && std::abs(p[0] - p[1]) < 30 && p[2] < 20;
        }
    }
    EXPECT_TRUE(halo);
}

TEST_F(LabelWindowTest, ALetterSpriteTakesOverItsGlyph) {
    Label* label = addLabel("正在下载", 32.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 200, 255));
    label->setPosition(20.0f, 40.0f);
    drawFrame();
    const std::size_t quads = label->getQuadCount(0);
    ASSERT_EQ(quads, 4u);

    // Asking for a letter takes its quad out of the batch at once, without a frame, or the glyph
    // would be drawn twice. Asking again returns the same sprite, and an index past the end gives
    // null.
    Sprite* letter = label->getLetter(3);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(3), letter);
    EXPECT_EQ(label->getLetter(99), nullptr);
    EXPECT_EQ(label->getQuadCount(0), 3u);
    // Lift the last glyph above the line: its ink moves with it.
    const float liftedBy = 80.0f;
    letter->setPosition(letter->getPosition().x, letter->getPosition().y + liftedBy);
    drawFrame();
    const PixelBox line = boxOf(label->getBoundingBox());
    // The sprite went up by 80 points, which is 80 rows less in window coordinates. The line's own
    // box still has ink from the three glyphs left in the batch.
    const PixelBox above{line.left, line.top - static_cast<int>(liftedBy), line.right,
                         line.bottom - static_cast<int>(liftedBy)};
    EXPECT_TRUE(hasPixel({0, 0, 200, 255}, 2, above));
    EXPECT_TRUE(hasPixel({0, 0, 200, 255}, 2, line));

    // Removing the sprite gives the glyph back to the batch.
    label->removeChild(letter);
    // The frame comes before the count, so the label can rebuild its quads with the fourth glyph
    // back in.
    drawFrame();
    EXPECT_EQ(label->getQuadCount(0), 4u);
    EXPECT_FALSE(hasPixel({0, 0, 200, 255}, 60, PixelBox{0, 0, kWidth - 1, line.top - 2}));
}

TEST_F(LabelWindowTest, WithoutATrueTypeFontTheTextIsDrawnThroughTheSystemFont) {
    Label* label = Label::createWithSystemFont("Lornfell", "Helvetica", 20.0f);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 0, 255));
    label->setAnchorPoint(Vec2(0.0f, 0.0f));
    label->setPosition(30.0f, 50.0f);
    scene->addChild(label);
    // A label that never got a string creates no text sprite and has no size, yet it can sit in
    // the scene and be visited.
    Label* empty = Label::create();
    ASSERT_NE(empty, nullptr);
    scene->addChild(empty);
    drawFrame();

    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    ASSERT_NE(label->getTextSprite(), nullptr);
    EXPECT_EQ(label->getContentSize(), label->getTextSprite()->getContentSize());
    EXPECT_GT(label->getContentSize().width, 40.0f);
    EXPECT_GT(label->getContentSize().height, 15.0f);
    EXPECT_EQ(empty->getTextSprite(), nullptr);
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    const PixelBox ink = inkBox();
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, boxOf(label->getBoundingBox())));
    EXPECT_TRUE(hasPixel({0, 0, 0, 255}, 2));

    // The colour is drawn into the texture: a new colour draws it again.
    label->setTextColor(Rgba8(0, 0, 255, 255));
    drawFrame();
    EXPECT_TRUE(hasPixel({0, 0, 255, 255}, 2));
    // No black may be left, which shows that the old texture was replaced and not merely tinted or
    // drawn over.
    EXPECT_FALSE(hasPixel({0, 0, 0, 255}, 2));
}

// A window drawn at twice its pixels rasterises text at twice the pictures'
// density: the glyphs hold twice the pixels, and the label measures and
// inks what it does at one, through an atlas and through the system font.
TEST_F(LabelWindowTest, TextRasterisedAtTwiceThePicturesDensityKeepsItsSize) {
    struct Measure {
        Size content;
        float glyphPixels = 0.0f;  // the font's ascender, or the text texture's height
        PixelBox ink;
    };
    auto measure = [&](float textScale, bool systemFont) {
        // The scale applies to text rasterised from now on, so it is set before the label exists.
        // The value 0 is the one TearDown restores, and serves as the baseline.
        TextScale::set(textScale);
        Measure m;
        Label* label = systemFont ? Label::createWithSystemFont("Lornfell", "Helvetica", 20.0f)
                                  : Label::createFromTtf("正在下载", kFontPath, 20.0f);
        if (label == nullptr) {
            // The lambda returns a value, so ASSERT cannot be used in it. The failure is recorded
            // and glyphPixels stays 0, which the caller's ASSERT_GT catches before dividing by it.
            ADD_FAILURE() << "no label at text scale " << textScale;
            return m;
        }
        label->setTextColor(Rgba8(0, 0, 0, 255));
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        label->setPosition(30.0f, 50.0f);
        scene->addChild(label);
        drawFrame();
        m.content = label->getContentSize();
        m.ink = inkBox();
        if (systemFont && label->getTextSprite() != nullptr) {
            m.glyphPixels = static_cast<float>(label->getTextSprite()->getTexture()->getPixelsHigh());
        } else if (!systemFont && label->getFontAtlas() != nullptr) {
            m.glyphPixels = static_cast<float>(label->getFontAtlas()->getFont()->getAscender());
        }
        // The label has to be gone, pool included, before the next measurement. Otherwise its
        // atlas would stay in the table and its ink would mix with the next label's.
        scene->removeChild(label);
        ReleasePoolStack::instance()->getCurrentPool()->clear();
        // The next label builds its atlas anew, at its own scale.
        EXPECT_TRUE(FontAtlasRegistry::keys().empty());
        return m;
    };
    for (bool systemFont : {false, true}) {
        SCOPED_TRACE(systemFont ? "system font" : "atlas");
        const Measure one = measure(0.0f, systemFont);
        const Measure two = measure(2.0f, systemFont);
        ASSERT_GT(one.glyphPixels, 0.0f);
        // Pixel heights are whole numbers, so the ratio is rarely exact: an ascender going from 18
        // to 35 gives 1.94, within the 0.2 allowed.
        EXPECT_NEAR(two.glyphPixels / one.glyphPixels, 2.0f, 0.2f);
        EXPECT_NEAR(two.content.width, one.content.width, one.content.width * 0.06f);
        EXPECT_NEAR(two.content.height, one.content.height, one.content.height * 0.06f);
        ASSERT_FALSE(one.ink.empty());
        ASSERT_FALSE(two.ink.empty());
        EXPECT_NEAR(two.ink.left, one.ink.left, 2);
        // The right edge gets one pixel more than the others, because differences in rounded
        // advances add up along the line.
        EXPECT_NEAR(two.ink.right, one.ink.right, 3);
        EXPECT_NEAR(two.ink.top, one.ink.top, 2);
        EXPECT_NEAR(two.ink.bottom, one.ink.bottom, 2);
    }
}

TEST_F(LabelWindowTest, ShrunkTextInksOnlyItsBox) {
    Label* label = addLabel("正在下载正在下载正在下载", 32.0f, Size(120.0f, 40.0f));
    ASSERT_NE(label, nullptr);
    label->setTextColor(Rgba8(0, 0, 0, 255));
    label->setPosition(20.0f, 40.0f);
    label->setOverflow(Label::Overflow::SHRINK);
    drawFrame();
    const PixelBox ink = inkBox();
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(inside(ink, boxOf(label->getBoundingBox()), 1));
}

TEST_F(LabelWindowTest, UnderlineAndStrikethroughRunTheWidthOfEachLineInTheTextColour) {
    TtfConfig config;
    config.fontFilePath = latinFontPath();
    config.fontSize = 24.0f;
    config.underline = true;
    config.strikethrough = true;
    // Created from a config, since addLabel has no way to pass the underline and strikethrough
    // flags.
    Label* label = Label::createFromTtf(config, "Lorn fell\nrun");
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Vec2(0.0f, 0.0f));
    label->setPosition(20.0f, 40.0f);
    label->setTextColor(Rgba8(0, 0, 160, 255));
    scene->addChild(label);
    drawFrame();

    const std::vector<float> widths = label->getLineWidths();
    ASSERT_EQ(widths.size(), 2u);
    const PixelBox box = boxOf(label->getBoundingBox());
    // Rows where the text colour runs unbroken along (nearly) a whole line.
    std::vector<int> runs;
    // The scan goes up to 4 rows below the box, because the last line's underline may hang out of
    // it.
    for (int y = box.top; y <= box.bottom + 4 && y < kHeight; ++y) {
        int longest = 0;
        int current = 0;
        for (int x = box.left; x <= box.right; ++x) {
            // Only the exact text colour continues a run, so any gap or blended pixel restarts it
            // at 0. That separates a solid rule from a row crossing several letters.
            current = at(x, y) == Pixel{0, 0, 160, 255} ? current + 1 : 0;
            longest = std::max(longest, current);
        }
        runs.push_back(longest);
    }
    const auto spans = [&](float width) {
        // Two pixels are allowed for blended ends. The lambda refers to runs itself, so it also
        // serves the second scan once runs has been refilled.
        return std::count_if(runs.begin(), runs.end(), [&](int run) { return run >= width - 2.0f; });
    };
    // Each line has an underline and a strikethrough (at least one full row each).
    EXPECT_GE(spans(widths[0]), 2);
    // The longer line's two rules also pass the shorter threshold, so 2 + 2 rows are expected.
    // With widths of 90 and 35, rows of 88 or more count for the first line and rows of 33 or more
    // for both.
    EXPECT_GE(spans(widths[1]), 4);

    label->disableEffect(Label::LabelEffect::UNDERLINE);
    label->disableEffect(Label::LabelEffect::STRIKETHROUGH);
    drawFrame();
    runs.clear();
    for (int y = box.top; y <= box.bottom && y < kHeight; ++y) {
        int longest = 0;
        int current = 0;
        for (int x = box.left; x <= box.right; ++x) {
            current = at(x, y) == Pixel{0, 0, 160, 255} ? current + 1 : 0;
            longest = std::max(longest, current);
        }
        runs.push_back(longest);
    }
    // The shorter width is the stricter test: if no row reaches it, none can span the longer line
    // either. Letters alone do not form a run that long.
    EXPECT_EQ(spans(widths[1]), 0);
}

}  // namespace
