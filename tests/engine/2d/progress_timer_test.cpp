// Progress timers over sprites made from real picture files, drawn by the
// director into a real window and read back: bars growing from either side
// or the middle, radial sweeps clockwise from 12 o'clock, colours taken
// from the sprite. A timer without a sprite or percentage drawing nothing:
// sprite_headless_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/2d/SpriteWindowFixture.h"

namespace {

using namespace engine;
using namespace spritetest;

using ProgressTimerTest = SpriteWindowTest;

// The timer's box in its own space from its vertices.
Rect vertexBounds(const ProgressTimer* timer) {
    const auto& vertices = timer->getVertexData();
    // Starting from the first vertex instead of 0 keeps the origin out of the box. at() throws on
    // an empty list, so the timer must already have vertices.
    float minX = vertices.at(0).position.x, maxX = minX;
    float minY = vertices.at(0).position.y, maxY = minY;
    for (const auto& v : vertices) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// A red 100 x 40 picture under a bar timer centred at (120, 80): the sprite's
// space (0, 0)..(100, 40) lands on 70..170 x 60..100.
TEST_F(ProgressTimerTest, BarFillsFromItsMidpointAtTheRateOfEachAxis) {
    // Kept beyond the frames: each case's timer holds it only while it lives.
    RefPtr<Sprite> sprite = Sprite::create(images.convert("bar.png", "-size 100x40 xc:red", "PNG24"));
    ASSERT_NE(sprite.get(), nullptr);
    constexpr int kLeft = 70;
    constexpr int kBottom = 60;

    struct Case {
        const char* what;
        Vec2 midpoint;
        Vec2 rate;
        float percent;
        // The expected box is in the sprite's space; the loop shifts it by kLeft and kBottom to
        // find the pixels to probe.
        Rect filled;  // in the sprite's space
    };
    // An axis with rate 1 shrinks to the percentage and one with rate 0 keeps its full length. The
    // midpoint is what stays in place: 37 % from the right starts at 100 - 37 = 63, and 50 % on
    // both axes leaves 50 x 20 starting at ((100 - 50) / 2, (40 - 20) / 2) = (25, 10).
    const Case cases[] = {
        {"37 % from the left", Vec2(0, 0.5f), Vec2(1, 0), 37, Rect(0, 0, 37, 40)},
        {"37 % from the right", Vec2(1, 0.5f), Vec2(1, 0), 37, Rect(63, 0, 37, 40)},
        {"100 % from the left", Vec2(0, 0.5f), Vec2(1, 0), 100, Rect(0, 0, 100, 40)},
        {"50 % from the middle, both axes", Vec2(0.5f, 0.5f), Vec2(1, 1), 50, Rect(25, 10, 50, 20)},
        {"40 % upwards", Vec2(0.5f, 0), Vec2(0, 1), 40, Rect(0, 0, 100, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressTimer* timer = ProgressTimer::create(sprite.get());
        ASSERT_NE(timer, nullptr);
        timer->setType(ProgressTimer::Type::Bar);
        timer->setFillMidpoint(c.midpoint);
        timer->setBarFillRate(c.rate);
        timer->setPosition(Vec2(120, 80));
        timer->setPercent(c.percent);
        // A bar is one quad, and its four corners are drawn as a triangle strip. The vertices
        // exist as soon as the percentage is set, before any frame.
        ASSERT_EQ(timer->getVertexData().size(), 4u);
        const Rect bounds = vertexBounds(timer);
        EXPECT_NEAR(bounds.getMinX(), c.filled.getMinX(), 1e-3);
        EXPECT_NEAR(bounds.getMaxX(), c.filled.getMaxX(), 1e-3);
        EXPECT_NEAR(bounds.getMinY(), c.filled.getMinY(), 1e-3);
        EXPECT_NEAR(bounds.getMaxY(), c.filled.getMaxY(), 1e-3);
        EXPECT_EQ(timer->getCommand().getPrimitiveType(), backend::PrimitiveType::TriangleStrip);
        scene->addChild(timer);
        frame();

        // For 37 % from the left this gives x 70..107 and y 60..100, where the upper ends are the
        // first pixels outside.
        const int x0 = kLeft + static_cast<int>(c.filled.getMinX());
        const int x1 = kLeft + static_cast<int>(c.filled.getMaxX());
        const int y0 = kBottom + static_cast<int>(c.filled.getMinY());
        const int y1 = kBottom + static_cast<int>(c.filled.getMaxY());
        const int midX = (x0 + x1) / 2;
        const int midY = (y0 + y1) / 2;
        // Probes keep a few pixels away from the edges, so rounding or blending there cannot
        // decide the result. As x1 and y1 lie outside, x1 - 3 is as deep inside as x0 + 2.
        EXPECT_TRUE(near(x0 + 2, y0 + 2, kRed));
        EXPECT_TRUE(near(x1 - 3, y1 - 3, kRed));
        EXPECT_TRUE(near(midX, midY, kRed));
        // Green is the window's background. One probe beyond each side catches a bar that grew too
        // far or from the wrong edge.
        EXPECT_TRUE(near(x0 - 3, midY, kGreen));
        EXPECT_TRUE(near(x1 + 3, midY, kGreen));
        EXPECT_TRUE(near(midX, y0 - 3, kGreen));
        EXPECT_TRUE(near(midX, y1 + 3, kGreen));
        // Without this, the next case would be drawn over the last bar, and its green probes could
        // find red.
        scene->removeChild(timer);
    }
}

TEST_F(ProgressTimerTest, BarBackAtZeroShowsNothing) {
    Sprite* sprite = Sprite::create(images.convert("bar.png", "-size 100x40 xc:red", "PNG24"));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    timer->setType(ProgressTimer::Type::Bar);
    timer->setFillMidpoint(Vec2(0, 0.5f));
    timer->setBarFillRate(Vec2(1, 0));
    timer->setPosition(Vec2(120, 80));
    scene->addChild(timer);
    // Fills 70..130 first, so the check at 75 proves that the bar was really on screen before it
    // goes back to zero.
    timer->setPercent(60);
    frame();
    EXPECT_TRUE(near(75, 80, kRed));

    timer->setPercent(0);
    // The vertices remain at zero but span no width, which is why vertexBounds() can still be
    // called.
    EXPECT_EQ(vertexBounds(timer).size.width, 0.0f);
    frame();
    // 70 and 71 are the first columns at the growing edge, where a leftover sliver would show; 169
    // is the last column of the picture.
    for (int x : {70, 71, 75, 120, 169}) EXPECT_TRUE(near(x, 80, kGreen));
}

// An 80 x 80 red picture under a radial timer centred at (120, 80): quarters
// centred at (100, 100), (140, 100), (100, 60) and (140, 60).
TEST_F(ProgressTimerTest, RadialSweepsClockwiseFromTwelveOClock) {
    Sprite* sprite = Sprite::create(images.convert("square.png", "-size 80x80 xc:red", "PNG24"));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    // Radial is what a new timer starts with, so the test never sets the type.
    EXPECT_EQ(timer->getType(), ProgressTimer::Type::Radial);
    timer->setPosition(Vec2(120, 80));
    scene->addChild(timer);

    struct Case {
        float percent;
        std::size_t vertices;
        bool topLeft, topRight, bottomLeft, bottomRight;
    };
    // The vertices are the centre, the 12 o'clock point, the corners passed and the end of the
    // sweep. At 25 % that is 1 + 1 + 1 + 1 = 4, and each further quarter passes one more corner,
    // up to 7 at 100 %.
    const Case cases[] = {
        {25, 4, false, true, false, false},
        {50, 5, false, true, false, true},
        {75, 6, false, true, true, true},
        {100, 7, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " %");
        timer->setPercent(c.percent);
        EXPECT_EQ(timer->getVertexData().size(), c.vertices);
        // A fan of n vertices around the centre has n - 2 triangles of three indices: 4 vertices
        // give 6 indices and 7 give 15.
        EXPECT_EQ(timer->getIndexData().size(), (c.vertices - 2) * 3);
        frame();
        EXPECT_TRUE(near(100, 100, c.topLeft ? kRed : kGreen));
        EXPECT_TRUE(near(140, 100, c.topRight ? kRed : kGreen));
        EXPECT_TRUE(near(100, 60, c.bottomLeft ? kRed : kGreen));
        EXPECT_TRUE(near(140, 60, c.bottomRight ? kRed : kGreen));
    }

    // 12.5 %: the wedge from 12 o'clock to half past one only.
    timer->setPercent(12.5f);
    frame();
    EXPECT_TRUE(near(128, 112, kRed));    // 14 degrees past 12
    EXPECT_TRUE(near(150, 105, kGreen));  // 50 degrees past 12
    EXPECT_TRUE(near(112, 112, kGreen));  // before 12

    // Nothing at 0 %.
    timer->setPercent(0);
    frame();
    for (auto [x, y] : {std::pair{100, 100}, {140, 100}, {100, 60}, {140, 60}})
        EXPECT_TRUE(near(x, y, kGreen));
}

TEST_F(ProgressTimerTest, ColourAndOpacityGoThroughTheSprite) {
    // White takes on a tint unchanged, so the pixel read back is the colour that was set.
    Sprite* sprite = Sprite::create(images.convert("white.png", "-size 100x40 xc:white", "PNG24"));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    timer->setType(ProgressTimer::Type::Bar);
    timer->setPosition(Vec2(120, 80));
    // The bar is full, so the test can leave the midpoint and the fill rate as they are.
    timer->setPercent(100);
    scene->addChild(timer);

    timer->setColor(Rgb8(0, 0, 255));
    // The timer passes its colour on to the sprite, so both getters must agree, and the same holds
    // for opacity below.
    EXPECT_EQ(sprite->getColor(), Rgb8(0, 0, 255));
    EXPECT_EQ(timer->getColor(), Rgb8(0, 0, 255));
    frame();
    EXPECT_TRUE(near(120, 80, kBlue));

    timer->setOpacity(128);
    EXPECT_EQ(sprite->getOpacity(), 128);
    // The vertex colours follow without a new percentage. The blue stays at 255 and only alpha
    // carries the opacity.
    EXPECT_EQ(timer->getVertexData()[0].color, Rgba8(0, 0, 255, 128));
    frame();
    // Blue at opacity 128 over the green background: blue is 255 * 128 / 255 = 128, and green
    // keeps 255 * 127 / 255 = 127. The tolerance of 3 allows for rounding in the blend.
    EXPECT_TRUE(near(120, 80, {0, 127, 128, 255}, 3));
}

// The quarters picture stored turned in an atlas: half a bar from the left
// must show the picture's left half (red over white), not a turned strip.
TEST_F(ProgressTimerTest, BarOverARotatedRegionRevealsThePictureAsShown) {
    std::string quarters = quartersPng();
    std::string atlas = images.convert("atlas.png",
                                       "-size 64x64 xc:orange '(' " + imagetest::quoted(quarters) +
                                           " -rotate 90 ')' -geometry +10+5 -composite",
                                       "PNG24");
    Texture2D* texture = director->getTextureCache()->addImage(atlas);
    ASSERT_NE(texture, nullptr);
    // The rectangle gives the size of the picture as shown, 40 x 20, though it fills 20 x 40
    // pixels in the atlas. The last argument says that the region is stored turned.
    Sprite* sprite = Sprite::createFromTexture(texture, Rect(10, 5, 40, 20), true);
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    timer->setType(ProgressTimer::Type::Bar);
    timer->setFillMidpoint(Vec2(0, 0.5f));
    timer->setBarFillRate(Vec2(1, 0));
    timer->setPosition(Vec2(120, 80));  // spans 100..140 x 70..90
    timer->setPercent(50);
    scene->addChild(timer);
    frame();
    // Half of the 40 pixels is 100..120. Two probes fall in the revealed half, one in its upper
    // and one in its lower quarter, and the two at 125 and 135 must still find the background.
    EXPECT_TRUE(near(105, 85, kRed));
    EXPECT_TRUE(near(115, 75, kWhite));
    EXPECT_TRUE(near(125, 85, kGreen));
    EXPECT_TRUE(near(135, 75, kGreen));
}

}  // namespace
