// Sprites and progress timers made from real picture files, run through
// whole frames against the null render device: their size, quad, texture
// coordinates, vertex colours, program and blending, which textures each
// draw binds, how they batch and cull, and what a missing or broken file
// costs. What they look like is read back from a real window in
// sprite_test.cpp and progress_timer_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/engine/2d/HeadlessSceneFixture.h"
#include "tests/support/FileHelpers.h"

namespace {

using namespace engine;
using headlesstest::kHeight;
using headlesstest::Kind;
using headlesstest::textureId;

using SpriteHeadlessTest = headlesstest::HeadlessSceneTest;

void expectVec(const Vec3& got, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(got.x, x) << what;
    EXPECT_FLOAT_EQ(got.y, y) << what;
}

void expectVec(const Vec2& got, float x, float y, const char* what) {
    EXPECT_FLOAT_EQ(got.x, x) << what;
    EXPECT_FLOAT_EQ(got.y, y) << what;
}

TEST_F(SpriteHeadlessTest, WholePictureGivesItsSizeQuadTexCoordsAndBlendByAlphaKind) {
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

// One sprite on screen is one draw of its quad (6 indices) with its
// texture, the sprite program and the blending of its alpha kind, inside
// the frame's render pass after the clear.
TEST_F(SpriteHeadlessTest, OneSpriteIsOneDrawOfItsQuadWithItsTextureAndBlending) {
    Sprite* sprite = Sprite::create(images.convert("wide.png", "-size 200x40 xc:red", "PNG24"));
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(Vec2(0, 0.5f));
    sprite->setPosition(Vec2(20, 100));
    scene->addChild(sprite);
    frame();

    EXPECT_EQ(drawCalls(), 1u);
    const auto draws = deviceLog().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(draws[0].count, 6u);
    EXPECT_EQ(draws[0].programType, backend::ProgramType::POSITION_TEXTURE_COLOR);
    EXPECT_EQ(draws[0].textures.at(0), textureId(sprite->getTexture()));
    EXPECT_TRUE(draws[0].blend.blendEnabled);
    EXPECT_EQ(draws[0].blend.sourceRGBBlendFactor, backend::BlendFactor::SrcAlpha);
    EXPECT_EQ(draws[0].blend.destinationRGBBlendFactor, backend::BlendFactor::OneMinusSrcAlpha);
    ASSERT_EQ(draws[0].uniforms.count("u_MVPMatrix"), 1u);
    EXPECT_EQ(draws[0].uniforms.at("u_MVPMatrix").size(), 64u);

    // The clear's pass comes first; the draw sits inside a later pass.
    const auto& commands = deviceLog().commands();
    std::vector<Kind> kinds;
    for (const auto& command : commands) {
        if (command.kind != Kind::TextureUpload && command.kind != Kind::TextureCreate)
            kinds.push_back(command.kind);
    }
    ASSERT_GE(kinds.size(), 6u);
    EXPECT_EQ(kinds.front(), Kind::BeginFrame);
    EXPECT_EQ(kinds.back(), Kind::EndFrame);
    const auto passes = deviceLog().of(Kind::BeginRenderPass);
    ASSERT_FALSE(passes.empty());
    EXPECT_TRUE(passes[0].clearColor);
    EXPECT_EQ(passes[0].clearColorValue[1], 1.0f);
    const auto draw = std::find(kinds.begin(), kinds.end(), Kind::Draw);
    EXPECT_EQ(std::count(kinds.begin(), draw, Kind::BeginRenderPass),
              std::count(kinds.begin(), draw, Kind::EndRenderPass) + 1)
        << "the draw is inside an open pass";
}

TEST_F(SpriteHeadlessTest, RotatedAtlasRegionKeepsTheShownSize) {
    std::string quarters = quartersPng();
    std::string atlas = images.convert("atlas.png",
                                       "-size 64x64 xc:orange '(' " + imagetest::quoted(quarters) +
                                           " -rotate 90 ')' -geometry +10+5 -composite",
                                       "PNG24");
    Texture2D* atlasTexture = director->getTextureCache()->addImage(atlas);
    ASSERT_NE(atlasTexture, nullptr);
    Sprite* turned = Sprite::createFromTexture(atlasTexture, Rect(10, 5, 40, 20), true);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->getContentSize(), Size(40, 20));
    EXPECT_TRUE(turned->isTextureRectRotated());
}

// A frame whose picture was trimmed to a 20 x 10 red block sitting 5 points
// right of and above the centre of its 40 x 40 original.
TEST_F(SpriteHeadlessTest, TrimmedFrameKeepsTheOriginalSizeAndPlacesTheBlockByItsOffset) {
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

    // Flipped, the block mirrors about the centre.
    sprite->setFlippedX(true);
    expectVec(sprite->getQuad().bl.vertices, 5, 20, "flipped bl");

    // An unknown name leaves the sprite as it was.
    imagetest::LogCapture log;
    sprite->setSpriteFrame("no-such-frame");
    EXPECT_TRUE(log.contains("no-such-frame"));
    EXPECT_EQ(sprite->getSpriteFrame(), block);
}

// Premultiplied textures take premultiplied vertex colours, others plain ones.
TEST_F(SpriteHeadlessTest, OpacityGoesIntoTheVertexColoursByAlphaKind) {
    Sprite* opaque = Sprite::create(images.convert("solid.png", "-size 20x20 'xc:rgb(200,100,50)'", "PNG24"));
    Sprite* opaqueRgba =
        Sprite::create(images.convert("solid32.png", "-size 20x20 'xc:rgb(200,100,50)'", "PNG32"));
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(opaqueRgba, nullptr);
    for (Sprite* sprite : {opaque, opaqueRgba}) sprite->setOpacity(128);
    EXPECT_EQ(opaqueRgba->getQuad().tl.colors, Rgba8(128, 128, 128, 128));
    EXPECT_EQ(opaque->getQuad().tl.colors, Rgba8(255, 255, 255, 128));
}

TEST_F(SpriteHeadlessTest, SpriteWithoutTextureShowsTheSharedWhitePicture) {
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

    first->setTextureRegion(Rect(0, 0, 2, 2));
    first->setPosition(Vec2(120, 80));
    scene->addChild(first);
    frame();
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{textureId(first->getTexture())});
}

TEST_F(SpriteHeadlessTest, SpritesOfOneTextureShareADrawCallUntilAnotherTextureComesBetween) {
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
    const uint64_t quartersId = textureId(a->getTexture());
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{quartersId});
    EXPECT_EQ(deviceLog().draws().at(0).count, 12u) << "both quads in the one draw";

    // Order a, other, b: three materials in a row, three draws.
    Sprite* other = Sprite::create(red);
    ASSERT_NE(other, nullptr);
    other->setPosition(Vec2(200, 40));
    scene->addChild(other);
    scene->reorderChild(b, 0);
    frame();
    EXPECT_EQ(drawCalls(), 3u);
    EXPECT_EQ(drawnTextures(),
              (std::vector<uint64_t>{quartersId, textureId(other->getTexture()), quartersId}));
}

TEST_F(SpriteHeadlessTest, SpriteOutsideTheVisibleAreaSubmitsNothing) {
    Sprite* sprite = Sprite::create(quartersPng());
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(Vec2(-500, 50));
    scene->addChild(sprite);
    frame();
    EXPECT_FALSE(sprite->isInsideBounds());
    EXPECT_EQ(drawCalls(), 0u);
    EXPECT_TRUE(deviceLog().draws().empty());

    // Half out on the left, its centre still on screen: drawn (x -15..25).
    sprite->setPosition(Vec2(5, 50));
    frame();
    EXPECT_TRUE(sprite->isInsideBounds());
    EXPECT_EQ(drawCalls(), 1u);
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{textureId(sprite->getTexture())});

    // Above the top edge by more than its half height.
    sprite->setPosition(Vec2(60, kHeight + 11));
    frame();
    EXPECT_EQ(drawCalls(), 0u);
    EXPECT_TRUE(deviceLog().draws().empty());
}

TEST_F(SpriteHeadlessTest, MissingOrBrokenFilesCostOnlyTheirSpriteWithALoggedReason) {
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
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{textureId(sprite->getTexture())});
}

// A colour texture whose alpha comes from a second texture: the sprite
// switches to the two-texture program and its draw binds both.
TEST_F(SpriteHeadlessTest, SeparateAlphaTextureSwitchesProgramAndBindsBothTextures) {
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
    sprite->setPosition(Vec2(120, 80));
    scene->addChild(sprite);
    frame();
    const auto draws = deviceLog().draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].programType, backend::ProgramType::SEPARATE_ALPHA_TEXTURE);
    EXPECT_EQ(draws[0].textures.at(0), textureId(colour));
    EXPECT_EQ(draws[0].textures.at(1), textureId(alpha));
}

// A 30 x 30 picture sliced at its thirds: sixteen vertices and nine quads,
// drawn as one draw of 54 indices; back to one quad afterwards.
TEST_F(SpriteHeadlessTest, NineSlicesAreSixteenVerticesInOneDraw) {
    Sprite* sprite = Sprite::create(
        images.convert("frame.png", "-size 30x30 xc:red -fill blue -draw 'rectangle 10,10 19,19'", "PNG24"));
    ASSERT_NE(sprite, nullptr);
    sprite->setStretchRectUnit(Rect(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::NineSlice);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().vertCount, 16u);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().indexCount, 54u);
    sprite->setContentSize(Size(90, 60));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(Vec2(20, 20));
    scene->addChild(sprite);
    frame();
    ASSERT_EQ(deviceLog().draws().size(), 1u);
    EXPECT_EQ(deviceLog().draws()[0].count, 54u);

    sprite->setStretchRectUnit(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::Quad);
    EXPECT_EQ(sprite->getPolygonInfo().getTriangles().vertCount, 4u);
    frame();
    ASSERT_EQ(deviceLog().draws().size(), 1u);
    EXPECT_EQ(deviceLog().draws()[0].count, 6u);
}

// A picture is uploaded once, at its size and format, however many sprites
// and frames show it; its texture is freed once the cache and the last
// sprite let go, not before.
TEST_F(SpriteHeadlessTest, ATextureIsUploadedOnceAndFreedWithItsLastHolder) {
    TextureCache* cache = director->getTextureCache();
    const std::string path = quartersPng();
    deviceLog().clear();
    Sprite* first = Sprite::create(path);
    Sprite* second = Sprite::create(path);
    ASSERT_TRUE(first && second);
    const uint64_t id = textureId(first->getTexture());
    ASSERT_EQ(textureId(second->getTexture()), id);
    const auto uploads = deviceLog().of(Kind::TextureUpload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].textureId, id);
    EXPECT_EQ(uploads[0].width, 40u);
    EXPECT_EQ(uploads[0].height, 20u);
    EXPECT_EQ(uploads[0].format, backend::PixelFormat::RGBA8888);
    EXPECT_EQ(uploads[0].level, 0u);

    scene->addChild(first);
    scene->addChild(second);
    frame();
    redrawFrame();
    EXPECT_EQ(deviceLog().uploadsOf(id), 0u);
    EXPECT_EQ(drawnTextures(), std::vector<uint64_t>{id});

    // The cache lets go first: the sprites still hold the texture. (The log
    // is kept across these frames: a free may come before the frame.)
    deviceLog().clear();
    EXPECT_TRUE(cache->removeTexture(path));
    scene->removeChild(first);
    director->runFrame();
    EXPECT_FALSE(deviceLog().wasFreed(id));
    const std::size_t live = deviceLog().liveTextures();
    scene->removeChild(second);
    director->runFrame();
    EXPECT_TRUE(deviceLog().wasFreed(id));
    EXPECT_EQ(deviceLog().liveTextures(), live - 1);
}

TEST_F(SpriteHeadlessTest, NewTimerDrawsNothingAndSettingsAreClamped) {
    Sprite* sprite = Sprite::create(images.convert("bar.png", "-size 100x40 xc:red", "PNG24"));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getContentSize(), Size(100, 40));
    EXPECT_EQ(timer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(timer->getFillMidpoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(timer->getBarFillRate(), Vec2(1, 1));
    EXPECT_FALSE(timer->isReverseDirection());
    timer->setType(ProgressTimer::Type::Bar);
    timer->setPosition(Vec2(120, 80));
    scene->addChild(timer);

    // 0 is already stored: nothing is computed, nothing is drawn.
    timer->setPercent(0);
    EXPECT_TRUE(timer->getVertexData().empty());
    frame();
    EXPECT_EQ(drawCalls(), 0u);
    EXPECT_TRUE(deviceLog().draws().empty());

    timer->setPercent(150);
    EXPECT_EQ(timer->getPercent(), 100.0f);
    timer->setPercent(-5);
    EXPECT_EQ(timer->getPercent(), 0.0f);
    timer->setFillMidpoint(Vec2(2, -1));
    EXPECT_EQ(timer->getFillMidpoint(), Vec2(1, 0));

    // Without a sprite a timer exists but ignores updates.
    ProgressTimer* empty = ProgressTimer::create(nullptr);
    ASSERT_NE(empty, nullptr);
    empty->setPercent(50);
    EXPECT_TRUE(empty->getVertexData().empty());
    scene->removeChild(timer);
    scene->addChild(empty);
    frame();
    EXPECT_EQ(drawCalls(), 0u);
    EXPECT_TRUE(deviceLog().draws().empty());
}

}  // namespace
