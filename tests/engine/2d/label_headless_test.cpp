// TrueType labels run by the director behind a headless view and drawn
// through the null device: their layout (widths, lines, wrapping, shrinking),
// glyphs that are missing or cannot load, empty strings, the atlas table's
// purge, and how often glyph pages are uploaded. What the glyphs look like
// is read back from a real window in label_window_test.cpp. Every test ends
// with the director's purge, which must leave no atlas and no FreeType.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontTestFiles.h"
#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontAtlasRegistry.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/Label.h"
#include "tests/engine/2d/HeadlessSceneFixture.h"
#include "tests/support/TempDir.h"

using namespace engine;
using headlesstest::Kind;
using headlesstest::textureId;
using lornfell_test::kFontPath;
using lornfell_test::latinFontPath;

namespace {

class LabelHeadlessTest : public headlesstest::HeadlessSceneTest {
protected:
    void TearDown() override {
        director->setContentScale(1.0f);
        HeadlessSceneTest::TearDown();
        // The purge let go of every atlas, and then of FreeType.
        EXPECT_TRUE(FontAtlasRegistry::keys().empty());
        EXPECT_FALSE(FontFreeType::isFreeTypeRunning());
        EXPECT_EQ(FontFreeType::openFaceCount(), 0);
    }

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
            GlyphInfo info;
            label->getFontAtlas()->glyphInfoFor(c, &info);
            sum += static_cast<float>(info.xAdvance);
        }
        return sum;
    }
};

TEST_F(LabelHeadlessTest, OneLineIsAsWideAsItsAdvancesAndKerningsOverTheContentScaleTrailingSpacesIncluded) {
    director->setContentScale(2.0f);
    Label* label = addLabel("AVAb c  ", 16.0f, Size::ZERO, latinFontPath());
    ASSERT_NE(label, nullptr);
    const std::vector<int> kernings = label->getFontAtlas()->getFont()->kerningFor(U"AVAb c  ");
    float kerning = 0.0f;
    for (int k : kernings) kerning += static_cast<float>(k);
    EXPECT_LT(kerning, 0.0f);  // "AV" and "VA" pull together
    const Size size = label->getContentSize();
    EXPECT_FLOAT_EQ(size.width, (advances(label, U"AVAb c  ") + kerning) / 2.0f);
    EXPECT_FLOAT_EQ(size.height, label->getLineHeight() / 2.0f);
    // Glyphs are rasterised at twice the size of a content scale of 1.
    EXPECT_GT(label->getLineHeight(), 32.0f);

    // Two lines: the newline keeps what precedes it, the last line drops its spaces.
    label->setString("Ab \nc  ");
    const std::vector<float> widths = label->getLineWidths();
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_FLOAT_EQ(widths[0], advances(label, U"Ab ") / 2.0f);
    EXPECT_FLOAT_EQ(widths[1], advances(label, U"c") / 2.0f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, label->getLineHeight());

    // The default anchor keeps the text centred on its position at any length.
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(200.0f, 100.0f);
    std::vector<float> textWidths;
    for (const char* text : {"Loading: 9%", "Loading: 10%"}) {
        label->setString(text);
        const Rect box = label->getBoundingBox();
        textWidths.push_back(box.size.width);
        EXPECT_FLOAT_EQ(box.origin.x + box.size.width / 2.0f, 200.0f) << text;
        EXPECT_FLOAT_EQ(box.origin.y + box.size.height / 2.0f, 100.0f) << text;
    }
    EXPECT_GT(textWidths[1], textWidths[0]);
}

TEST_F(LabelHeadlessTest, ALongLatinLineWrapsWithinItsWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps running past the edge";
    Label* label = addLabel(text, 16.0f, Size(150.0f, 0.0f), latinFontPath());
    ASSERT_NE(label, nullptr);
    label->setPosition(30.0f, 20.0f);

    const int lines = label->getStringNumLines();
    EXPECT_GE(lines, 4);
    for (float width : label->getLineWidths()) {
        EXPECT_GT(width, 0.0f);
        EXPECT_LE(width, 150.0f);
    }
    EXPECT_FLOAT_EQ(label->getContentSize().width, 150.0f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, lines * label->getLineHeight());
    // Words stay whole: every line starts with the first letter of a word.
    const std::vector<Label::LetterInfo>& letters = label->getLetterInfos();
    for (std::size_t i = 1; i < letters.size(); ++i) {
        if (letters[i].lineIndex != letters[i - 1].lineIndex) {
            EXPECT_EQ(text[i - 1], ' ') << "line break before " << i;
        }
    }
}

TEST_F(LabelHeadlessTest, AnEmptyStringDrawsNothing) {
    Label* empty = addLabel("", 24.0f);
    Label* cleared = addLabel("正在下载:", 24.0f);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(cleared, nullptr);
    empty->setPosition(10.0f, 10.0f);
    cleared->setPosition(10.0f, 100.0f);
    frame();
    EXPECT_EQ(drawCalls(), 1u);
    EXPECT_EQ(deviceLog().draws().size(), 1u);
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);

    cleared->setString("");
    frame();
    EXPECT_TRUE(deviceLog().draws().empty());
    EXPECT_EQ(drawCalls(), 0u);
    EXPECT_EQ(cleared->getContentSize(), Size::ZERO);
    EXPECT_EQ(cleared->getStringLength(), 0);
}

TEST_F(LabelHeadlessTest, SpacesMissingCharactersAndPresetCollectionsGetTheirDefinitions) {
    TtfConfig config;
    config.fontFilePath = latinFontPath();
    config.fontSize = 12.0f;
    config.glyphs = GlyphCollection::NEHE;
    FontAtlas* nehe = FontAtlasRegistry::atlasForTtf(config);
    ASSERT_NE(nehe, nullptr);
    EXPECT_EQ(nehe->getGlyphCount(), 95u);
    EXPECT_FALSE(nehe->prepareGlyphs(U"Lornfell 37%"));  // nothing new

    GlyphInfo space;
    EXPECT_TRUE(nehe->glyphInfoFor(U' ', &space));
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_GT(space.xAdvance, 0);

    EXPECT_TRUE(nehe->prepareGlyphs(U"\U0010FFFD"));
    GlyphInfo missing;
    EXPECT_FALSE(nehe->glyphInfoFor(U'\U0010FFFD', &missing));
    EXPECT_EQ(missing.xAdvance, 0);
    EXPECT_FALSE(nehe->glyphInfoFor(U'\U0010FFFC', &missing));  // never asked for
    FontAtlasRegistry::dropFontAtlas(nehe);

    // In a label the missing character takes no room; a no-break space takes a space's.
    Label* label = addLabel("a\U0010FFFDb\u00A0c", 12.0f, Size::ZERO, latinFontPath());
    ASSERT_NE(label, nullptr);
    Label* plain = addLabel("ab c", 12.0f, Size::ZERO, latinFontPath());
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(label->getContentSize().width, plain->getContentSize().width);
    EXPECT_FALSE(label->getLetterInfos()[1].valid);
}

TEST_F(LabelHeadlessTest, AGlyphFreeTypeCannotLoadCostsThatGlyphWithAReason) {
    testsupport::TempDir dir("lornfell-glyph");
    const std::string broken = dir.file("broken-glyph.ttf");
    ASSERT_TRUE(lornfell_test::writeFontWithBrokenGlyph(broken, U'下'));
    lornfell_test::LogCapture log;
    Label* label = addLabel("正在下载", 32.0f, Size::ZERO, broken);
    ASSERT_NE(label, nullptr);
    label->setPosition(20.0f, 60.0f);
    frame();
    EXPECT_TRUE(log.contains("cannot load the glyph of U+4E0B")) << log.text();
    const std::vector<Label::LetterInfo>& letters = label->getLetterInfos();
    ASSERT_EQ(letters.size(), 4u);
    EXPECT_TRUE(letters[0].valid);
    EXPECT_FALSE(letters[2].valid);
    EXPECT_TRUE(letters[3].valid);
    // Three glyphs drawn side by side, the broken one taking no room.
    EXPECT_FLOAT_EQ(label->getContentSize().width, advances(label, U"正在载"));
    EXPECT_EQ(label->getQuadCount(0), 3u);
    const auto draws = deviceLog().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 18u);
}

TEST_F(LabelHeadlessTest, ShrinkOverflowStepsTheFontDownUntilTheTextFitsAndResizeHeightGrowsTheBox) {
    Label* label = addLabel("正在下载正在下载正在下载", 32.0f, Size(120.0f, 40.0f));
    ASSERT_NE(label, nullptr);
    label->setPosition(20.0f, 40.0f);
    const int linesAtFullSize = label->getStringNumLines();
    EXPECT_GT(linesAtFullSize * label->getLineHeight(), 40.0f);

    label->setOverflow(Label::Overflow::SHRINK);
    frame();
    EXPECT_LT(label->getRenderingFontSize(), 32.0f);
    EXPECT_LE(label->getStringNumLines() * label->getLineHeight(), 40.0f);
    EXPECT_EQ(label->getContentSize(), Size(120.0f, 40.0f));

    // Leaving SHRINK gives the requested size back; RESIZE_HEIGHT fits the box to the text.
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_EQ(label->getRenderingFontSize(), 32.0f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, label->getStringNumLines() * label->getLineHeight());
    EXPECT_EQ(label->getStringNumLines(), linesAtFullSize);
}

TEST_F(LabelHeadlessTest, PurgingTheAtlasTableMidLifeGivesLabelsAFreshAtlas) {
    Label* label = addLabel("正在下载", 24.0f);
    ASSERT_NE(label, nullptr);
    label->setPosition(20.0f, 60.0f);
    frame();
    const float lineHeight = label->getLineHeight();
    const std::vector<std::string> keys = FontAtlasRegistry::keys();
    ASSERT_EQ(keys.size(), 1u);

    // Listeners of every label hear the purge: each drops the old atlas and asks again.
    FontAtlasRegistry::purge(director->getEventDispatcher());
    EXPECT_EQ(FontAtlasRegistry::keys(), keys);
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(FontAtlasRegistry::find(keys[0]), label->getFontAtlas());
    EXPECT_EQ(label->getLineHeight(), lineHeight);
    frame();
    // The glyphs are drawn again, from the fresh atlas's page.
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{textureId(label->getFontAtlas()->getTexture(0))});
}

// A status line redrawn (the window exposed) uploads its glyphs once; a new string
// uploads only when it brings glyphs the page does not hold yet.
TEST_F(LabelHeadlessTest, GlyphsAreUploadedOnceAndRedrawnFromThePage) {
    Label* label = addLabel("正在下载", 24.0f);
    ASSERT_NE(label, nullptr);
    label->setPosition(20.0f, 60.0f);
    deviceLog().clear();
    director->runFrame();
    const uint64_t page = textureId(label->getFontAtlas()->getTexture(0));
    ASSERT_NE(page, 0u);
    const std::size_t firstUploads = deviceLog().uploadsOf(page);
    EXPECT_GE(firstUploads, 1u);

    for (int i = 0; i < 3; ++i) redrawFrame();
    EXPECT_EQ(deviceLog().uploadsOf(page), 0u) << "frames of an unchanged label upload nothing";
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{page});

    label->setString("下载正在");  // the same glyphs in another order
    frame();
    EXPECT_EQ(deviceLog().uploadsOf(page), 0u);
    label->setString("下载完成");  // two new glyphs
    frame();
    EXPECT_GE(deviceLog().uploadsOf(page), 1u);
}

}  // namespace
