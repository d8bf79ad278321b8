// Sprites made from real picture files, drawn by the director into a real
// window and read back: where they land, what colours they show (flips,
// rotated and trimmed regions, opacity with and without premultiplied
// alpha, a separate alpha texture, nine slices), how they batch and cull,
// and what a missing or broken file costs.
#include <gtest/gtest.h>

#include <string>

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/engine/2d/SpriteWindowFixture.h"
#include "tests/support/FileHelpers.h"

namespace {

using namespace engine;
using namespace spritetest;

using SpriteTest = SpriteWindowTest;

void expectVec(const Vec3& got, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(got.x, x) << what;
    EXPECT_FLOAT_EQ(got.y, y) << what;
}

void expectVec(const Vec2& got, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(got.x, x) << what;
    EXPECT_FLOAT_EQ(got.y, y) << what;
}

TEST_F(SpriteTest, WholePictureGivesItsSizeQuadTexCoordsAndBlendByAlphaKind) {
    struct Case {
        const char* format;
        bool premultiplied;
    };
    for (const Case& c : {Case{"PNG24", false}, Case{"PNG32", true}}) {
        SCOPED_TRACE(c.format);
        std::string file =
            images.convert(std::string("wide-") + c.format + ".png", "-size 200x40 xc:red", c.format);
        Sprite* sprite = Sprite::create(file);
        ASSERT_NE(sprite, nullptr);

        EXPECT_EQ(sprite->getContentSize(), Size(200, 40));
        EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 200, 40));
        const Quad2D& quad = sprite->getQuad();
        expectVec(quad.bl.vertices, 0, 0, "bl position");
        expectVec(quad.br.vertices, 200, 0, "br position");
        expectVec(quad.tl.vertices, 0, 40, "tl position");
        expectVec(quad.tr.vertices, 200, 40, "tr position");
        expectVec(quad.bl.texCoords, 0, 1, "bl texcoord");
        expectVec(quad.br.texCoords, 1, 1, "br texcoord");
        expectVec(quad.tl.texCoords, 0, 0, "tl texcoord");
        expectVec(quad.tr.texCoords, 1, 0, "tr texcoord");
        EXPECT_EQ(sprite->getPolygonInfo().getTriangles().verts, &quad.tl);
        EXPECT_EQ(sprite->getPolygonInfo().getTriangles().indexCount, 6u);

        EXPECT_EQ(sprite->getTexture()->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(sprite->getBlendFunc(), c.premultiplied ? backend::BlendFunc::ALPHA_PREMULTIPLIED
                                                          : backend::BlendFunc::ALPHA_NON_PREMULTIPLIED);
        EXPECT_EQ(sprite->opacityTintsColor(), c.premultiplied);
        EXPECT_EQ(sprite->getProgramState()->getProgram()->getProgramType(),
                  backend::ProgramType::POSITION_TEXTURE_COLOR);

        // A larger content size stretches the quad over it.
        sprite->setContentSize(Size(400, 40));
        expectVec(sprite->getStretchFactor(), 2, 1, "stretch");
        expectVec(sprite->getQuad().tr.vertices, 400, 40, "stretched tr");
        sprite->setStretchEnabled(false);
        expectVec(sprite->getQuad().bl.vertices, 100, 0, "unstretched bl");
        expectVec(sprite->getQuad().tr.vertices, 300, 40, "unstretched tr");
    }
}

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
    EXPECT_EQ(drawCalls(), 1u);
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
    EXPECT_EQ(turned->getContentSize(), Size(40, 20));
    EXPECT_TRUE(turned->isTextureRectRotated());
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
    EXPECT_EQ(sprite->getSpriteFrame(), block);
    EXPECT_TRUE(sprite->showsFrame(block));
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    expectVec(sprite->getQuad().bl.vertices, 15, 20, "bl");
    expectVec(sprite->getQuad().tr.vertices, 35, 30, "tr");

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
    expectVec(sprite->getQuad().bl.vertices, 5, 20, "flipped bl");
    frame();
    EXPECT_TRUE(near(88, 85, kRed));
    EXPECT_TRUE(near(102, 85, kRed));
    EXPECT_TRUE(near(82, 85, kGreen));
    EXPECT_TRUE(near(108, 85, kGreen));

    // An unknown name leaves the sprite as it was.
    imagetest::LogCapture log;
    sprite->setSpriteFrame("no-such-frame");
    EXPECT_TRUE(log.contains("no-such-frame"));
    EXPECT_EQ(sprite->getSpriteFrame(), block);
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
    // Premultiplied textures take premultiplied vertex colours, others plain ones.
    EXPECT_EQ(opaqueRgba->getQuad().tl.colors, Rgba8(128, 128, 128, 128));
    EXPECT_EQ(opaque->getQuad().tl.colors, Rgba8(255, 255, 255, 128));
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
    TextureCache* cache = director->getTextureCache();
    const std::size_t before = cache->getTextureCount();
    Sprite* first = Sprite::create();
    Sprite* second = Sprite::createFromTexture(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->getTexture(), nullptr);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(first->getTexture(), cache->textureForKey(TextureCache::kWhiteImageKey));
    EXPECT_LE(cache->getTextureCount(), before + 1);
    EXPECT_EQ(first->getContentSize(), Size(0, 0));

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

TEST_F(SpriteTest, SpritesOfOneTextureShareADrawCallUntilAnotherTextureComesBetween) {
    std::string quarters = quartersPng();
    std::string red = images.convert("red.png", "-size 20x20 xc:red", "PNG24");
    Sprite* a = Sprite::create(quarters);
    Sprite* b = Sprite::create(quarters);
    ASSERT_TRUE(a && b);
    a->setPosition(Vec2(40, 40));
    b->setPosition(Vec2(120, 40));
    scene->addChild(a);
    scene->addChild(b);
    frame();
    EXPECT_EQ(drawCalls(), 1u);
    EXPECT_TRUE(near(30, 45, kRed));
    EXPECT_TRUE(near(110, 45, kRed));
    EXPECT_TRUE(near(130, 35, kBlack));

    // Order a, other, b: three materials in a row, three draws.
    Sprite* other = Sprite::create(red);
    ASSERT_NE(other, nullptr);
    other->setPosition(Vec2(200, 40));
    scene->addChild(other);
    scene->reorderChild(b, 0);
    frame();
    EXPECT_EQ(drawCalls(), 3u);
    EXPECT_TRUE(near(200, 40, kRed));
    EXPECT_TRUE(near(130, 35, kBlack));
}

TEST_F(SpriteTest, SpriteOutsideTheVisibleAreaSubmitsNothing) {
    Sprite* sprite = Sprite::create(quartersPng());
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(Vec2(-500, 50));
    scene->addChild(sprite);
    frame();
    EXPECT_FALSE(sprite->isInsideBounds());
    EXPECT_EQ(drawCalls(), 0u);

    // Half out on the left, its centre still on screen: drawn (x -15..25).
    sprite->setPosition(Vec2(5, 50));
    frame();
    EXPECT_TRUE(sprite->isInsideBounds());
    EXPECT_EQ(drawCalls(), 1u);
    EXPECT_TRUE(near(2, 55, kRed));
    EXPECT_TRUE(near(15, 55, kBlue));

    // Above the top edge by more than its half height.
    sprite->setPosition(Vec2(60, kHeight + 11));
    frame();
    EXPECT_EQ(drawCalls(), 0u);
}

TEST_F(SpriteTest, MissingOrBrokenFilesCostOnlyTheirSpriteWithALoggedReason) {
    std::string good = quartersPng();
    std::string broken = folder.file("broken.png");
    testsupport::writeFile(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture at all");
    std::string cut = folder.file("cut.png");
    std::string whole = testsupport::readFile(good);
    testsupport::writeFile(cut, whole.substr(0, whole.size() / 2));

    imagetest::LogCapture log;
    EXPECT_EQ(Sprite::create(""), nullptr);
    EXPECT_EQ(Sprite::create(folder.file("missing.png")), nullptr);
    EXPECT_TRUE(log.contains("missing.png")) << log.text();
    EXPECT_EQ(Sprite::create(broken), nullptr);
    EXPECT_TRUE(log.contains("broken.png")) << log.text();
    EXPECT_EQ(Sprite::create(cut), nullptr);
    EXPECT_TRUE(log.contains("cut.png")) << log.text();

    // The scene still draws what did load.
    Sprite* sprite = Sprite::create(good);
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(Vec2(60, 50));
    scene->addChild(sprite);
    frame();
    EXPECT_TRUE(near(50, 55, kRed));
}

// A colour texture whose alpha comes from a second texture: the sprite
// switches to the two-texture program and binds both.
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
    EXPECT_EQ(sprite->getProgramState()->getProgram()->getProgramType(),
              backend::ProgramType::SEPARATE_ALPHA_TEXTURE);
    EXPECT_EQ(sprite->getBlendFunc(), backend::BlendFunc::ALPHA_PREMULTIPLIED);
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
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::NineSlice);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().vertCount, 16u);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().indexCount, 54u);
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
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::Quad);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().vertCount, 4u);
    frame();
    EXPECT_TRUE(near(45, 50, kRed));
    EXPECT_TRUE(near(65, 50, kBlue));
}

}  // namespace
