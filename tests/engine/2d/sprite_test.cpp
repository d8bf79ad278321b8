// Sprites made from real picture files, drawn by the director into a real
// window and read back: where they land and what colours they show (flips,
// rotated and trimmed regions, opacity with and without premultiplied
// alpha, a separate alpha texture, nine slices). What they are, how they
// batch and cull and what a broken file costs: sprite_headless_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/2d/SpriteWindowFixture.h"

namespace {

using namespace engine;
using namespace spritetest;

using SpriteTest = SpriteWindowTest;

TEST_F(SpriteTest, AnchorAtTheLeftMiddlePutsTheLeftEdgeOnThePosition) {
    Sprite* sprite = Sprite::create(images.convert("wide.png", "-size 200x40 xc:red", "PNG24"));
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(Vec2(0, 0.5f));
    sprite->setPosition(Vec2(20, 100));
    scene->addChild(sprite);
    frame();

    // Spans x 20..220 and y 80..120.
    EXPECT_TRUE(near(22, 100, kRed));
    EXPECT_TRUE(near(217, 100, kRed));
    EXPECT_TRUE(near(100, 82, kRed));
    EXPECT_TRUE(near(100, 117, kRed));
    EXPECT_TRUE(near(17, 100, kGreen));
    EXPECT_TRUE(near(223, 100, kGreen));
    EXPECT_TRUE(near(100, 77, kGreen));
    EXPECT_TRUE(near(100, 123, kGreen));
}

// The quarters picture drawn whole, and the same picture stored turned by
// 90 degrees clockwise inside a larger texture: both must show the same
// quarters, and flips must mirror them the same way.
TEST_F(SpriteTest, FlipsMirrorWholeAndRotatedRegions) {
    std::string quarters = quartersPng();
    std::string atlas = images.convert("atlas.png",
                                       "-size 64x64 xc:orange '(' " + imagetest::quoted(quarters) +
                                           " -rotate 90 ')' -geometry +10+5 -composite",
                                       "PNG24");
    TextureCache* cache = director->getTextureCache();
    Sprite* whole = Sprite::create(quarters);
    Texture2D* atlasTexture = cache->addImage(atlas);
    ASSERT_NE(atlasTexture, nullptr);
    Sprite* turned = Sprite::createFromTexture(atlasTexture, Rect(10, 5, 40, 20), true);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(turned, nullptr);
    whole->setPosition(Vec2(60, 50));    // spans 40..80 x 40..60
    turned->setPosition(Vec2(160, 50));  // spans 140..180 x 40..60
    scene->addChild(whole);
    scene->addChild(turned);

    struct Case {
        bool flipX, flipY;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {false, false, kRed, kBlue, kWhite, kBlack},
        {true, false, kBlue, kRed, kBlack, kWhite},
        {false, true, kWhite, kBlack, kRed, kBlue},
        {true, true, kBlack, kWhite, kBlue, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        for (Sprite* sprite : {whole, turned}) {
            sprite->setFlippedX(c.flipX);
            sprite->setFlippedY(c.flipY);
        }
        frame();
        for (int left : {40, 140}) {
            EXPECT_TRUE(near(left + 10, 55, c.topLeft));
            EXPECT_TRUE(near(left + 30, 55, c.topRight));
            EXPECT_TRUE(near(left + 10, 45, c.bottomLeft));
            EXPECT_TRUE(near(left + 30, 45, c.bottomRight));
            EXPECT_TRUE(near(left - 3, 50, kGreen));
            EXPECT_TRUE(near(left + 43, 50, kGreen));
            EXPECT_TRUE(near(left + 20, 37, kGreen));
            EXPECT_TRUE(near(left + 20, 63, kGreen));
        }
    }
}

// A frame whose picture was trimmed to a 20 x 10 red block sitting 5 points
// right of and above the centre of its 40 x 40 original.
TEST_F(SpriteTest, TrimmedFrameKeepsTheOriginalSizeAndPlacesTheBlockByItsOffset) {
    Texture2D* texture =
        director->getTextureCache()->addImage(images.convert("block.png", "-size 20x10 xc:red", "PNG24"));
    ASSERT_NE(texture, nullptr);
    SpriteFrame* block =
        SpriteFrame::createFromTexture(texture, Rect(0, 0, 20, 10), false, Vec2(5, 5), Size(40, 40));
    ASSERT_NE(block, nullptr);
    SpriteFrameCache::instance()->addSpriteFrame(block, "block");

    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    sprite->setSpriteFrame("block");

    sprite->setPosition(Vec2(100, 80));  // the 40 x 40 box spans 80..120 x 60..100
    scene->addChild(sprite);
    frame();
    EXPECT_TRUE(near(105, 85, kRed));
    EXPECT_TRUE(near(97, 85, kRed));
    EXPECT_TRUE(near(92, 85, kGreen));
    EXPECT_TRUE(near(118, 85, kGreen));
    EXPECT_TRUE(near(105, 78, kGreen));
    EXPECT_TRUE(near(105, 92, kGreen));

    // Flipped, the block mirrors about the centre: x 85..105.
    sprite->setFlippedX(true);
    frame();
    EXPECT_TRUE(near(88, 85, kRed));
    EXPECT_TRUE(near(102, 85, kRed));
    EXPECT_TRUE(near(82, 85, kGreen));
    EXPECT_TRUE(near(108, 85, kGreen));
}

// Over a green background, a half-transparent picture and opacity must blend
// the same whether the texture's colours are premultiplied (RGBA files) or
// not (RGB files): the blend function and the vertex colours follow the kind.
TEST_F(SpriteTest, OpacityBlendsAlikeWithAndWithoutPremultipliedAlpha) {
    Sprite* translucent =
        Sprite::create(images.convert("half.png", "-size 20x20 'xc:rgba(200,100,50,0.50196)'", "PNG32"));
    Sprite* opaque = Sprite::create(images.convert("solid.png", "-size 20x20 'xc:rgb(200,100,50)'", "PNG24"));
    Sprite* opaqueRgba =
        Sprite::create(images.convert("solid32.png", "-size 20x20 'xc:rgb(200,100,50)'", "PNG32"));
    ASSERT_NE(translucent, nullptr);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(opaqueRgba, nullptr);
    translucent->setPosition(Vec2(30, 30));
    opaque->setPosition(Vec2(80, 30));
    opaqueRgba->setPosition(Vec2(130, 30));
    for (Sprite* sprite : {translucent, opaque, opaqueRgba}) scene->addChild(sprite);

    frame();
    // Alpha 128 of (200, 100, 50) over green.
    EXPECT_TRUE(near(30, 30, {100, 177, 25, 255}, 3));
    EXPECT_TRUE(near(80, 30, {200, 100, 50, 255}));
    EXPECT_TRUE(near(130, 30, {200, 100, 50, 255}));

    for (Sprite* sprite : {translucent, opaque, opaqueRgba}) sprite->setOpacity(128);
    frame();
    EXPECT_TRUE(near(30, 30, {50, 216, 12, 255}, 3));
    EXPECT_TRUE(near(80, 30, {100, 177, 25, 255}, 3));
    EXPECT_TRUE(near(130, 30, {100, 177, 25, 255}, 3));

    // Colour tints multiply the texels.
    opaque->setOpacity(255);
    opaque->setColor(Rgb8(255, 0, 255));
    frame();
    EXPECT_TRUE(near(80, 30, {200, 0, 50, 255}));
}

TEST_F(SpriteTest, SpriteWithoutTextureShowsTheSharedWhitePicture) {
    Sprite* first = Sprite::create();
    ASSERT_NE(first, nullptr);

    // The whole 2 x 2 picture, tinted red and scaled to 20 x 20.
    first->setTextureRegion(Rect(0, 0, 2, 2));
    first->setColor(Rgb8(255, 0, 0));
    first->setScale(10);
    first->setPosition(Vec2(120, 80));
    scene->addChild(first);
    frame();
    EXPECT_TRUE(near(112, 72, kRed));
    EXPECT_TRUE(near(128, 88, kRed));
    EXPECT_TRUE(near(107, 80, kGreen));
    EXPECT_TRUE(near(133, 80, kGreen));
}

// A colour texture whose alpha comes from a second texture masks it.
TEST_F(SpriteTest, SeparateAlphaTextureMasksTheColourTexture) {
    TextureCache* cache = director->getTextureCache();
    Texture2D* colour =
        cache->addImage(images.convert("colour.png", "-size 10x10 xc:black xc:red +append", "PNG24"));
    Texture2D* alpha =
        cache->addImage(images.convert("alpha.png", "-size 10x10 xc:black xc:white +append", "PNG24"));
    ASSERT_TRUE(colour && alpha);
    colour->setAlphaTexture(alpha);

    Sprite* sprite = Sprite::createFromTexture(colour);
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(4);
    sprite->setPosition(Vec2(120, 80));  // spans 80..160 x 60..100
    scene->addChild(sprite);
    frame();
    EXPECT_TRUE(near(100, 80, kGreen));
    EXPECT_TRUE(near(140, 80, kRed));
}

// A 30 x 30 picture, red with a blue 10 x 10 centre, sliced at its thirds and
// shown at 90 x 60: the red border stays 10 points wide all round.
TEST_F(SpriteTest, NineSlicesKeepTheBorderAndStretchTheCentre) {
    Sprite* sprite = Sprite::create(
        images.convert("frame.png", "-size 30x30 xc:red -fill blue -draw 'rectangle 10,10 19,19'", "PNG24"));
    ASSERT_NE(sprite, nullptr);
    sprite->setStretchRectUnit(Rect(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f));
    sprite->setContentSize(Size(90, 60));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(Vec2(20, 20));  // spans 20..110 x 20..80
    scene->addChild(sprite);
    frame();
    for (auto [x, y] : {std::pair{25, 50}, {105, 50}, {65, 25}, {65, 75}, {25, 25}, {105, 75}}) {
        EXPECT_TRUE(near(x, y, kRed));
    }
    // Sampled well inside: the centre is magnified, and filtering blends its rim.
    for (auto [x, y] : {std::pair{40, 50}, {90, 50}, {65, 36}, {65, 64}, {65, 50}}) {
        EXPECT_TRUE(near(x, y, kBlue));
    }
    EXPECT_TRUE(near(17, 50, kGreen));
    EXPECT_TRUE(near(113, 50, kGreen));

    // Back to one quad: the whole picture stretched, border 30 points wide.
    sprite->setStretchRectUnit(Rect(0, 0, 1, 1));
    frame();
    EXPECT_TRUE(near(45, 50, kRed));
    EXPECT_TRUE(near(65, 50, kBlue));
}

}  // namespace
