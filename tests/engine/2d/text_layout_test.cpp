// Label layout as pure geometry: glyph metrics made up here, content scale
// 2 so that every pixel-to-point division shows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/2d/TextLayout.h"

using engine::GlyphInfo;
using engine::TextHAlignment;
using engine::TextLayout;
using engine::TextOverflow;
using engine::TextVAlignment;

namespace {

// With a scale of 1, a missing or doubled division would go unnoticed, since pixels and points
// would be equal.
constexpr float kScale = 2.0f;
constexpr float kLineHeight = 20.0f;  // pixels: 10 points per line

// All arguments are in pixels; the expected values in the tests are points, so each advance and
// offset appears there halved.
GlyphInfo glyph(int advance, float offsetX, float offsetY, float width, float height) {
    GlyphInfo info;
    info.xAdvance = advance;
    info.offsetX = offsetX;
    info.offsetY = offsetY;
    info.width = width;
    info.height = height;
    info.valid = true;
    return info;
}

class TextLayoutTest : public ::testing::Test {
protected:
    // In points 'a' advances 5, 'b' 6 and a space 3, which makes "ab" 11 points wide. Nothing is
    // registered for control characters or U+00A0, so their lookup yields null.
    TextLayoutTest() {
        glyphs[U'a'] = glyph(10, 1, 3, 4, 6);
        glyphs[U'b'] = glyph(12, 0, 2, 5, 7);
        glyphs[U' '] = glyph(6, 0, 0, 0, 0);
        settings.contentScale = kScale;
        settings.lineHeight = kLineHeight;
    }

    // One layout object serves every run of a test, so the table-driven tests also show that
    // nothing of the previous text survives. Settings persist between runs too: a test changes
    // only the fields it needs.
    void run(const std::u32string& text, const std::vector<int>& kernings = {}) {
        layout.run(settings, text, kernings, lookup());
    }

    // The returned function reads the fixture's map at call time and hands out pointers into it.
    // They stay good because map nodes do not move and no test alters the map after construction.
    // Null means that the character has no glyph.
    TextLayout::GlyphLookup lookup() {
        return [this](char32_t c) -> const GlyphInfo* {
            auto it = glyphs.find(c);
            return it == glyphs.end() ? nullptr : &it->second;
        };
    }

    std::map<char32_t, GlyphInfo> glyphs;
    TextLayout::Settings settings;
    TextLayout layout;
};

TEST_F(TextLayoutTest, OneLineIsAsWideAsItsAdvancesTrailingSpacesIncluded) {
    // The spaces count here because the text is a single line; with several lines the last one is
    // trimmed.
    run(U"ab  ");
    // (10 + 12 + 6 + 6) pixels / 2.
    EXPECT_FLOAT_EQ(layout.contentSize().width, 17.0f);
    EXPECT_FLOAT_EQ(layout.contentSize().height, 10.0f);
    ASSERT_EQ(layout.lineWidths().size(), 1u);
    EXPECT_FLOAT_EQ(layout.lineWidths()[0], 17.0f);
    // Glyph corners: (pen + offset x) / s, (pen y - offset y) / s.
    EXPECT_FLOAT_EQ(layout.letters()[0].x, 0.5f);
    // The pen is at y 0 on the first line, so 'a' gives (0 - 3) / 2 = -1.5 and 'b' (0 - 2) / 2 =
    // -1. Y grows upwards, hence the negative values.
    EXPECT_FLOAT_EQ(layout.letters()[0].y, -1.5f);
    EXPECT_FLOAT_EQ(layout.letters()[1].x, 5.0f);
    EXPECT_FLOAT_EQ(layout.letters()[1].y, -1.0f);
}

TEST_F(TextLayoutTest, TheLastOfSeveralLinesDropsItsTrailingSpaces) {
    settings.lineSpacing = 3.0f;
    run(U"ab \nba  ");
    ASSERT_EQ(layout.numberOfLines(), 2);
    ASSERT_EQ(layout.lineWidths().size(), 2u);
    EXPECT_FLOAT_EQ(layout.lineWidths()[0], 14.0f);  // a newline keeps what precedes it
    // Only (12 + 10) / 2 = 11 remains; the two spaces would have added 6 points.
    EXPECT_FLOAT_EQ(layout.lineWidths()[1], 11.0f);
    EXPECT_FLOAT_EQ(layout.contentSize().width, 14.0f);
    // Two lines of 10 points with 3 points between them.
    EXPECT_FLOAT_EQ(layout.contentSize().height, 23.0f);
    // 'b' starts the second line one line height plus the spacing lower.
    EXPECT_FLOAT_EQ(layout.letters()[4].y, layout.letters()[1].y - 13.0f);
    EXPECT_FLOAT_EQ(layout.letters()[4].x, 0.0f);
    // Letters are indexed by character of the text, the newline included: it holds slot 3 as an
    // invalid letter, and slot 4 is the 'b' after it.
    EXPECT_FALSE(layout.letters()[3].valid);
    EXPECT_EQ(layout.letters()[4].lineIndex, 1);
}

TEST_F(TextLayoutTest, ALineEndedBySpacesAloneHasNoNegativeWidth) {
    // The second line is empty, but the character before the newline is a space. Trimming that
    // walked back across the newline would take 3 points from a width of 0.
    run(U"a \n");
    ASSERT_EQ(layout.lineWidths().size(), 2u);
    EXPECT_FLOAT_EQ(layout.lineWidths()[1], 0.0f);
}

TEST_F(TextLayoutTest, ControlCharactersAndMissingGlyphsTakeNoSpace) {
    struct Case {
        const char* name;
        std::u32string text;
        std::size_t letter;  // the second visible letter
        float x;
        float width;
    };
    // A character that takes no space leaves 'b' at 10 / 2 = 5 and the width at 22 / 2 = 11. The
    // no-break space adds 6 pixels, giving 16 / 2 = 8 and 28 / 2 = 14. After the backspace 'b'
    // does not advance, so the last 'a' also sits at pen 10: x is (10 + 1) / 2 = 5.5 and the width
    // (10 + 10) / 2 = 10.
    const Case cases[] = {
        {"carriage return", U"a\rb", 2, 5.0f, 11.0f},
        {"code point without a glyph", U"a\u4E00b", 2, 5.0f, 11.0f},
        {"no-break space advances as a space", U"a\u00A0b", 2, 8.0f, 14.0f},
        // The character after a backspace keeps the pen: the next one overlaps it.
        {"backspace", U"a\bba", 3, 5.5f, 10.0f},
    };
    for (const Case& c : cases) {
        run(c.text);
        EXPECT_FLOAT_EQ(layout.letters()[c.letter].x, c.x) << c.name;
        EXPECT_FLOAT_EQ(layout.contentSize().width, c.width) << c.name;
        // In the other cases the second character must yield an invalid letter; the no-break space
        // is exempt because it advances the pen.
        if (c.text[1] != 0xA0) {
            EXPECT_FALSE(layout.letters()[1].valid) << c.name;
        }
    }
}

TEST_F(TextLayoutTest, KerningEntryIMovesCharacterI) {
    // Kernings are in pixels like the advances, and entry i is added to the pen before character i
    // is placed. They count towards the width as well: (10 - 2 + 12 + 4 + 10) / 2 = 17.
    run(U"aba", {0, -2, 4});
    EXPECT_FLOAT_EQ(layout.letters()[1].x, 4.0f);   // pen (10 - 2) / 2
    EXPECT_FLOAT_EQ(layout.letters()[2].x, 12.5f);  // pen 8 + 12 + 4, offset 1
    EXPECT_FLOAT_EQ(layout.contentSize().width, 17.0f);
}

TEST_F(TextLayoutTest, WordsWrapAtTheLineWidthAndWrappedLinesDropTrailingSpaces) {
    // The whole text would need 25 points, while one "ab" needs 11 and fits into 12. The space at
    // the break belongs to neither line's width.
    settings.maxLineWidth = 12.0f;
    settings.labelWidth = 12.0f;
    run(U"ab ab");
    ASSERT_EQ(layout.numberOfLines(), 2);
    EXPECT_FLOAT_EQ(layout.lineWidths()[0], 11.0f);
    EXPECT_FLOAT_EQ(layout.lineWidths()[1], 11.0f);
    // A set label width decides the content width, not the widest line, which is only 11.
    EXPECT_FLOAT_EQ(layout.contentSize().width, 12.0f);
    EXPECT_EQ(layout.letters()[3].lineIndex, 1);
    EXPECT_FLOAT_EQ(layout.letters()[3].x, 0.5f);
    // Without wrapping the line runs on.
    settings.wrapEnabled = false;
    // The line width limit of 12 is still set; the switch alone keeps the text on one line.
    run(U"ab ab");
    EXPECT_EQ(layout.numberOfLines(), 1);
}

TEST_F(TextLayoutTest, AlignmentOffsetsFollowTheBox) {
    // The free width is 20 - 11 = 9 points: none of it goes to the left for LEFT, 4.5 for CENTER,
    // 9 for RIGHT. The vertical offset is the top of the text measured from the bottom of the box:
    // 30 at the top, (30 + 10) / 2 = 20 centred, 10 at the bottom.
    settings.labelWidth = 20.0f;
    settings.labelHeight = 30.0f;
    settings.maxLineWidth = 20.0f;
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float offsetX;
        float offsetY;
    };
    // One line "ab" of 11 points in a 20 x 30 box.
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0.0f, 30.0f},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 4.5f, 20.0f},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 9.0f, 10.0f},
    };
    for (const Case& c : cases) {
        settings.hAlignment = c.h;
        settings.vAlignment = c.v;
        run(U"ab");
        EXPECT_FLOAT_EQ(layout.lineOffsetsX()[0], c.offsetX);
        EXPECT_FLOAT_EQ(layout.letterOffsetY(), c.offsetY);
        // letters() stays free of alignment; letterPosition() adds the line's x offset and the
        // common y offset.
        EXPECT_FLOAT_EQ(layout.letterPosition(0).x, 0.5f + c.offsetX);
        EXPECT_FLOAT_EQ(layout.letterPosition(0).y, -1.5f + c.offsetY);
    }
}

TEST_F(TextLayoutTest, OverflowDecidesWhatBecomesOfLettersOutsideTheWidth) {
    // The first 'b' starts at 5 and is 2.5 wide, so its centre is 6.25 and it stays. The second
    // 'a' has its centre at 11.5 + 1 = 12.5 and the second 'b' at 16 + 1.25 = 17.25.
    settings.labelWidth = 10.0f;
    settings.wrapEnabled = false;
    struct Case {
        TextOverflow overflow;
        bool builds;
        std::size_t quads;
    };
    // "abab": the second 'a' and 'b' have their centres beyond 10 points.
    const Case cases[] = {
        {TextOverflow::NONE, true, 4},
        {TextOverflow::CLAMP, true, 2},
        {TextOverflow::SHRINK, false, 0},
    };
    for (const Case& c : cases) {
        settings.overflow = c.overflow;
        run(U"abab");
        std::vector<TextLayout::Quad> quads;
        // The empty skip list skips no letter. Under SHRINK a letter outside makes the call return
        // false with no quad, where CLAMP just drops that letter.
        EXPECT_EQ(layout.buildQuads(lookup(), {}, &quads), c.builds) << static_cast<int>(c.overflow);
        EXPECT_EQ(quads.size(), c.quads) << static_cast<int>(c.overflow);
    }
}

TEST_F(TextLayoutTest, AFixedHeightCutsGlyphsAtTheBottomAndSkippedLettersMakeNoQuad) {
    // One line is 10 points high, twice the box, which is what sets the vertical clamp. The width
    // of 40 leaves ample room, so only the height cuts.
    settings.labelWidth = 40.0f;
    settings.labelHeight = 5.0f;
    run(U"ab");
    EXPECT_TRUE(layout.isVerticallyClamped());
    std::vector<TextLayout::Quad> quads;
    // Entry i of the second argument set to true skips letter i: here 'b' goes and 'a' stays.
    ASSERT_TRUE(layout.buildQuads(lookup(), {false, true}, &quads));
    ASSERT_EQ(quads.size(), 1u);
    // 'a' tops at 5 - 1.5 = 3.5 and would reach 6 points down: cut at 0.
    EXPECT_FLOAT_EQ(quads[0].topLeft.y, 3.5f);
    EXPECT_FLOAT_EQ(quads[0].textureRect.size.height, 3.5f);
    EXPECT_FLOAT_EQ(quads[0].textureRect.size.width, 4.0f);
}

}  // namespace
