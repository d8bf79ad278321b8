// Fonts without a window: FreeType faces, the shared atlas table and its
// keys, the label's TrueType set-up and its failures, and the text a label
// keeps for malformed UTF-8. Nothing here needs a glyph page, so no GL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FontTestFiles.h"
#include "SceneFixture.h"
#include "engine/2d/FontAtlas.h"
#include "engine/2d/FontAtlasRegistry.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/Label.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TempDir.h"

using namespace engine;
using lornfell_test::kFontPath;
using lornfell_test::LogCapture;

namespace {

// Only the path and the size are set. The other fields keep their defaults, and a test that needs
// an outline or a distance field sets it on the result.
TtfConfig configFor(const std::string& file, float size) {
    TtfConfig config;
    config.fontFilePath = file;
    config.fontSize = size;
    return config;
}

TEST(FontFreeType, OpensTheFaceAndDrawsGlyphs) {
    RefPtr<FontFreeType> font =
        FontFreeType::create(kFontPath, 20.0f, GlyphCollection::DYNAMIC, "", false, 0.0f);
    ASSERT_TRUE(font);
    EXPECT_GT(font->getLineHeight(), 20);
    EXPECT_GT(font->getAscender(), 0);
    EXPECT_GE(font->maxGlyphHeight(), font->getAscender());

    FontFreeType::Bitmap bitmap;
    // A full-width character fills most of its square at size 20, which allows firm lower limits
    // for the width, the rows and the advance.
    ASSERT_TRUE(font->renderGlyph(U'正', &bitmap));
    EXPECT_GT(bitmap.width, 10);
    EXPECT_GT(bitmap.rows, 10);
    // Without an outline there is one byte per pixel and no padding at the end of a row.
    EXPECT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(bitmap.width * bitmap.rows));
    EXPECT_GT(bitmap.xAdvance, 15);

    // The same bitmap is passed again on purpose: the pixels of the previous glyph must be gone,
    // while the space still moves the pen forward.
    ASSERT_TRUE(font->renderGlyph(U' ', &bitmap));
    EXPECT_TRUE(bitmap.pixels.empty());
    EXPECT_GT(bitmap.xAdvance, 0);
    // A private-use code point at the very end of the Unicode range, for which this font has no
    // glyph.
    EXPECT_FALSE(font->hasGlyph(U'\U0010FFFD'));
    // The face carries no kerning pairs: the array is all zeros, one per code point.
    EXPECT_EQ(font->kerningFor(U"AV正"), (std::vector<int>{0, 0, 0}));
}

TEST(FontFreeType, AnOutlineAddsAStrokedChannel) {
    RefPtr<FontFreeType> plain =
        FontFreeType::create(kFontPath, 20.0f, GlyphCollection::DYNAMIC, "", false, 0.0f);
    RefPtr<FontFreeType> outlined =
        FontFreeType::create(kFontPath, 20.0f, GlyphCollection::DYNAMIC, "", false, 2.0f);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(outlined);
    // With an outline each pixel takes two bytes, the border first and the glyph second, which is
    // why the loop below moves in steps of two.
    EXPECT_EQ(outlined->getChannels(), 2);
    FontFreeType::Bitmap glyph;
    FontFreeType::Bitmap stroked;
    ASSERT_TRUE(plain->renderGlyph(U'O', &glyph));
    ASSERT_TRUE(outlined->renderGlyph(U'O', &stroked));
    // Two pixels of border on each side.
    EXPECT_GE(stroked.width, glyph.width + 3);
    // Two pixels on both sides would add 4. The test asks for only 3, which leaves room for
    // rounding when the glyph is rasterised.
    EXPECT_GE(stroked.rows, glyph.rows + 3);
    EXPECT_EQ(stroked.pixels.size(), static_cast<std::size_t>(stroked.width * stroked.rows * 2));
    // The border channel covers at least what the glyph channel does.
    for (std::size_t i = 0; i < stroked.pixels.size(); i += 2) {
        ASSERT_GE(stroked.pixels[i], stroked.pixels[i + 1]);
    }
}

TEST(FontFreeType, UnusableFilesFailWithAReason) {
    // Fonts from earlier tests may still sit in the release pool with their faces open, and these
    // would spoil the count of zero at the end.
    lornfell_test::drainReleasePool();
    testsupport::TempDir dir("lornfell-font");
    ASSERT_TRUE(lornfell_test::writeFile(dir.file("garbage.ttf"), std::string(4096, 'x')));
    ASSERT_TRUE(lornfell_test::writeFile(dir.file("empty.ttf"), ""));
    struct Case {
        std::string path;
        float size;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("garbage.ttf"), 12.0f, "FreeType cannot open it"},
        {dir.file("empty.ttf"), 12.0f, "cannot be read"},
        {dir.file("absent.ttf"), 12.0f, "cannot be read"},
        {kFontPath, 0.0f, "too small"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a reason logged by an earlier case cannot satisfy
        // this one.
        LogCapture log;
        EXPECT_EQ(FontFreeType::create(c.path, c.size, GlyphCollection::DYNAMIC, "", false, 0.0f), nullptr)
            << c.path;
        EXPECT_TRUE(log.contains(c.reason)) << c.path << ": " << log.text();
    }
    // A failed create must not leave a face open, not even when FreeType was handed the file and
    // rejected it.
    EXPECT_EQ(FontFreeType::openFaceCount(), 0);
}

TEST(FontFreeType, EndingTheLibraryWaitsForTheLastOpenFace) {
    auto font = RefPtr<FontFreeType>(
        FontFreeType::create(kFontPath, 12.0f, GlyphCollection::DYNAMIC, "", false, 0.0f));
    ASSERT_TRUE(font);
    // Drops the pool's reference, so that the RefPtr is the only owner and reset() below really
    // destroys the font.
    lornfell_test::drainReleasePool();
    ASSERT_EQ(FontFreeType::openFaceCount(), 1);
    // With a face open this only notes the wish to shut down. The library ends when the last face
    // closes, at font.reset().
    FontFreeType::shutdownFreeType();
    // The face is still in use: glyphs keep coming.
    EXPECT_TRUE(FontFreeType::isFreeTypeRunning());
    FontFreeType::Bitmap bitmap;
    EXPECT_TRUE(font->renderGlyph(U'A', &bitmap));
    font.reset();
    EXPECT_EQ(FontFreeType::openFaceCount(), 0);
    EXPECT_FALSE(FontFreeType::isFreeTypeRunning());
    // The next font starts it again.
    EXPECT_NE(FontFreeType::create(kFontPath, 12.0f, GlyphCollection::DYNAMIC, "", false, 0.0f), nullptr);
    // The font made just above was not kept, so draining the pool closes its face. No face is open
    // any more, and the shutdown that follows takes effect at once.
    lornfell_test::drainReleasePool();
    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFreeTypeRunning());
}

TEST(FontAtlasRegistry, KeysNameSizeOutlineDistanceFieldAndFullPath) {
    const std::string path = kFontPath;
    struct Case {
        float size;
        int outline;
        bool distanceField;
        std::string key;
    };
    // A key is made of the size with two decimals, the outline and the full path, with "df" in
    // front for a distance field. So 12.5 with outline 2 begins with "12.50 2".
    const Case cases[] = {
        {8.0f, 0, false, "8.00 0 " + path},
        {12.5f, 2, false, "12.50 2 " + path},
        {8.0f, 0, true, "df 8.00 0 " + path},
        // An outline rules the distance field out.
        {8.0f, 1, true, "8.00 1 " + path},
    };
    for (const Case& c : cases) {
        TtfConfig config = configFor(path, c.size);
        config.outlineSize = c.outline;
        config.distanceFieldEnabled = c.distanceField;
        EXPECT_EQ(FontAtlasRegistry::keyFor(config), c.key);
    }
    // A font file that cannot be found has no full path, and so no usable key.
    EXPECT_EQ(FontAtlasRegistry::keyFor(configFor("no/such/font.ttf", 8.0f)), "");
}

TEST(FontAtlasRegistry, SharesOneAtlasPerKeyUntilItsLastUserDropsIt) {
    const TtfConfig config = configFor(kFontPath, 8.0f);
    FontAtlas* first = FontAtlasRegistry::atlasForTtf(config);
    // Each call counts as one more user even when the atlas already exists, so each needs a
    // dropFontAtlas() of its own.
    FontAtlas* second = FontAtlasRegistry::atlasForTtf(config);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FontAtlasRegistry::usersOf(first), 2);
    EXPECT_EQ(FontAtlasRegistry::find(FontAtlasRegistry::keyFor(config)), first);
    // DYNAMIC: nothing is drawn until a label asks.
    EXPECT_EQ(first->getGlyphCount(), 0u);
    EXPECT_EQ(first->getPageCount(), 0);
    EXPECT_GT(first->getLineHeight(), 8.0f);

    // Another size makes another key and therefore another atlas. It has a single user, so one
    // drop is enough to remove it.
    FontAtlas* other = FontAtlasRegistry::atlasForTtf(configFor(kFontPath, 9.0f));
    EXPECT_NE(other, first);
    EXPECT_TRUE(FontAtlasRegistry::dropFontAtlas(other));

    EXPECT_TRUE(FontAtlasRegistry::dropFontAtlas(first));
    // One of the two users is left, so the atlas is still found under its key. The second drop
    // takes it out of the table.
    EXPECT_EQ(FontAtlasRegistry::find(FontAtlasRegistry::keyFor(config)), first);
    EXPECT_TRUE(FontAtlasRegistry::dropFontAtlas(first));
    EXPECT_TRUE(FontAtlasRegistry::keys().empty());
    // The atlas is no longer in the table, so there is nothing left to drop and the call says so.
    EXPECT_FALSE(FontAtlasRegistry::dropFontAtlas(first));
    // The pool may still hold the fonts of both atlases, so it is drained before the open faces
    // are counted.
    lornfell_test::drainReleasePool();
    EXPECT_EQ(FontFreeType::openFaceCount(), 0);
}

// Labels with the director but no window: their set-up needs no GL until
// they are laid out.
class LabelSetupTest : public lornfell_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        files = FileUtils::instance();
        ASSERT_NE(files, nullptr);
        // FileUtils is shared by the whole process, so its search paths are saved here and put
        // back in TearDown().
        savedSearchPaths = files->getSearchPaths();
        std::filesystem::create_directories(dir.path() / "fonts");
        // The link makes the real font available under a relative name inside the temporary
        // folder, without copying it.
        std::filesystem::create_symlink(kFontPath, dir.path() / "fonts" / "SimHei.ttf");
        // Only the temporary folder is searched, so a relative name cannot match a file elsewhere
        // on the machine.
        files->setSearchPaths({dir.folder()});
    }
    void TearDown() override {
        files->setSearchPaths(savedSearchPaths);
        // Cached paths lead into the temporary folder, which disappears together with this
        // fixture.
        files->clearPathCaches();
        SceneFixture::TearDown();
        // Checked after the base teardown, when the labels are gone: each must have given up its
        // use of the atlas.
        EXPECT_TRUE(FontAtlasRegistry::keys().empty());
    }

    testsupport::TempDir dir{"lornfell-label"};
    FileUtils* files = nullptr;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(LabelSetupTest, TheLaunchersLabelTwiceSharesOneAtlasKeyedBySizeOutlineAndFullPath) {
    Label* first = Label::createFromTtf("正在下载:", "fonts/SimHei.ttf", 8);
    Label* second = Label::createFromTtf("正在下载:", "fonts/SimHei.ttf", 8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(first->getFontAtlas(), second->getFontAtlas());
    // Size 8 and no outline give "8.00 0 ". The path is the resolved one, not the relative name
    // passed to the label.
    const std::string key = "8.00 0 " + dir.folder() + "fonts/SimHei.ttf";
    EXPECT_EQ(FontAtlasRegistry::keys(), std::vector<std::string>{key});
    EXPECT_EQ(FontAtlasRegistry::usersOf(first->getFontAtlas()), 2);
    EXPECT_EQ(first->getString(), "正在下载:");
    EXPECT_EQ(first->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(first->getDescription(), "<Label | Tag = -1, Label = >正在下载:");
    // Layout waits for a visit or a size query.
    EXPECT_TRUE(first->isContentDirty());
    // Neither label was added to a parent or retained, so draining the pool destroys both. With
    // its two users gone, the atlas leaves the table.
    drainPool();
    EXPECT_TRUE(FontAtlasRegistry::keys().empty());
}

TEST_F(LabelSetupTest, FontsThatCannotBeUsedCostTheLabelWithAReason) {
    // The file exists and can be read but holds no font, so the failure comes from FreeType and
    // not from the file search.
    ASSERT_TRUE(lornfell_test::writeFile(dir.file("fonts/broken.ttf"), std::string(2048, '\x7f')));
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"fonts/missing.ttf", "does not exist"},
        {"fonts/broken.ttf", "FreeType cannot open it"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Label::createFromTtf("text", c.file, 8), nullptr) << c.file;
        EXPECT_TRUE(log.contains(c.reason)) << c.file << ": " << log.text();
    }
    // Set up on an existing label, the failure resets it to the system-font kind.
    Label* label = Label::createFromTtf("text", "fonts/SimHei.ttf", 8);
    ASSERT_NE(label, nullptr);
    LogCapture log;
    // A failed set-up does not keep the old font: the label loses its atlas and its type, and only
    // its text survives.
    EXPECT_FALSE(label->setTtfSettings(configFor("fonts/broken.ttf", 8.0f)));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getString(), "text");
}

TEST_F(LabelSetupTest, MalformedUtf8IsStoredButTheLabelKeepsItsPreviousCodePoints) {
    Label* label = Label::createFromTtf("ok", "fonts/SimHei.ttf", 8);
    ASSERT_NE(label, nullptr);
    LogCapture log;
    // Three ways to be malformed: a three-byte sequence cut short, a continuation byte with
    // nothing before it, and an overlong form that uses two bytes where one is enough.
    for (const std::string& bad : {std::string("\xE6\xAD"), std::string("a\x80"), std::string("\xC0\xAF")}) {
        label->setString(bad);
        EXPECT_EQ(label->getString(), bad);
        // The raw bytes and the code points can disagree: getString() returns the text last set,
        // while the code points stay at the last valid text.
        EXPECT_EQ(label->getUtf32String(), U"ok");
    }
    EXPECT_TRUE(log.contains("not valid UTF-8"));
    // A valid text brings the two back together, so the label is not stuck after a bad one.
    label->setString("正在下载:37%");
    EXPECT_EQ(label->getUtf32String(), U"正在下载:37%");
}

TEST_F(LabelSetupTest, BitmapFontsAndCharacterMapsAreRefusedWithAReason) {
    LogCapture log;
    EXPECT_EQ(Label::createWithBitmapFont("fonts/a.fnt", "x"), nullptr);
    EXPECT_EQ(Label::createWithCharMap("digits.png", 10, 20, '0'), nullptr);
    // The create functions refuse by returning null. On an existing label the setters return
    // false, and the label itself remains.
    Label* label = Label::create();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->setBitmapFontFile("fonts/a.fnt"));
    EXPECT_FALSE(label->setCharacterMap("digits.plist"));
    EXPECT_TRUE(log.contains("bitmap fonts are not supported"));
    EXPECT_TRUE(log.contains("character maps are not supported"));
}

TEST_F(LabelSetupTest, DimensionsChangeOnlyOnARealChangeAndResizeHeightForcesHeightZero) {
    Label* label = Label::createFromTtf("ok", "fonts/SimHei.ttf", 8);
    ASSERT_NE(label, nullptr);
    label->setDimensions(40.0f, 20.0f);
    EXPECT_TRUE(label->isContentDirty());
    // The width of the dimensions also becomes the longest line allowed.
    EXPECT_EQ(label->getMaxLineWidth(), 40.0f);
    // In this mode the height follows from the text, so the fixed height of 20 is dropped at once.
    // The 30 set afterwards is ignored in the same way, and only the width of 40 counts.
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_EQ(label->getDimensions(), Size(40.0f, 0.0f));
    label->setDimensions(40.0f, 30.0f);
    EXPECT_EQ(label->getDimensions(), Size(40.0f, 0.0f));
}

}  // namespace
