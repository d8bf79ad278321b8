// Geometry where a slip would hide: rectangle edges, tolerant equality, matrix layout, order of
// multiplication, inversion and the projection builders.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/Mat4.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {
namespace {

// Checks the geometry types against results worked out by hand, mostly by sending known points
// through a matrix and comparing where they land. The matrix tests build on each other: storage
// layout first, then the order of products, then inversion and projections, which rely on both.
// Results of trigonometry or division are compared with a tolerance, while stored elements and
// rectangle results are compared with ==.
constexpr float kPi = 3.14159265f;

// The tolerance is absolute and applies to each component separately, so it suits the small
// coordinates used here.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Rect, ContainsPointsOnItsEdges) {
    // Covers x from 10 to 110 and y from 20 to 70; the cases sit on these limits or just beyond
    // them.
    const Rect r(10.0f, 20.0f, 100.0f, 50.0f);
    const struct {
        Vec2 p;
        bool inside;
    } cases[] = {
        {{10.0f, 20.0f}, true},   {{110.0f, 70.0f}, true},  {{10.0f, 70.0f}, true},
        {{60.0f, 45.0f}, true},   {{9.999f, 45.0f}, false}, {{110.01f, 45.0f}, false},
        {{60.0f, 19.99f}, false}, {{60.0f, 70.01f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    // Edges count as inside, so even a rectangle without area contains its own corner.
    EXPECT_TRUE(Rect(0, 0, 0, 0).containsPoint(Vec2(0, 0)));

    EXPECT_TRUE(r.intersectsRect(Rect(110.0f, 70.0f, 5.0f, 5.0f)));  // corners touch
    // The y ranges overlap fully, so the gap of 0.5 in x alone must decide.
    EXPECT_FALSE(r.intersectsRect(Rect(110.5f, 0.0f, 5.0f, 500.0f)));
    // The union runs from x = -10 to 110 and from y = 0 to 70, which gives the size 120 x 70.
    EXPECT_EQ(r.unionWithRect(Rect(-10.0f, 0.0f, 5.0f, 5.0f)), Rect(-10.0f, 0.0f, 120.0f, 70.0f));
}

TEST(Vec2, EqualityToleratesOneEpsilon) {
    const float e = 1.1920929e-7f;
    EXPECT_EQ(Vec2(1.0f, 2.0f), Vec2(1.0f + e * 0.5f, 2.0f));
    // A difference of exactly e is already unequal, so the tolerance lies strictly below it. Near
    // zero a float holds e without rounding it away.
    EXPECT_NE(Vec2(0.0f, 0.0f), Vec2(e, 0.0f));
    EXPECT_EQ(Size(480.0f, 320.0f), Size(480.0f, 320.0f));
    EXPECT_NE(Size(0.0f, 0.0f), Size(0.0f, 2.0f * e));
}

TEST(Mat4, LayoutIsColumnMajorWithTranslationAtTwelve) {
    const Mat4 t = Mat4::createTranslation(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    // The row-by-row constructor writes the same matrix.
    EXPECT_EQ(Mat4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1), t);
    expectNear(t.transformPoint({1.0f, 1.0f, 1.0f}), {2.0f, 3.0f, 4.0f});
    // A direction has no position, so the translation must leave it alone, unlike the point above.
    expectNear(t.transformVector(Vec3(1.0f, 1.0f, 1.0f)), {1.0f, 1.0f, 1.0f});
}

TEST(Mat4, ProductAppliesTheRightFactorFirst) {
    const Mat4 translate = Mat4::createTranslation(10.0f, 0.0f, 0.0f);
    const Mat4 rotate = Mat4::createRotationZ(kPi / 2.0f);
    const Mat4 scale = Mat4::createScale(2.0f, 3.0f, 1.0f);
    // Scale, then rotate a quarter turn, then translate: (1,1) -> (2,3) -> (-3,2) -> (7,2).
    expectNear((translate * rotate * scale).transformPoint({1.0f, 1.0f, 0.0f}), {7.0f, 2.0f, 0.0f});
    // The general axis form must turn the same way as createRotationZ: x towards y for a positive
    // angle.
    expectNear(Mat4::createRotation(Vec3::UNIT_Z, kPi / 2.0f).transformPoint({1.0f, 0.0f, 0.0f}),
               {0.0f, 1.0f, 0.0f});
}

TEST(Mat4, InverseUndoesTheTransform) {
    // An affine product, a perspective camera and an orthographic box. The perspective one has a
    // bottom row other than 0 0 0 1, which a shortcut for affine matrices would get wrong.
    const Mat4 cases[] = {
        Mat4::createTranslation(3.0f, -4.0f, 5.0f) * Mat4::createRotation(Vec3(1, 2, 3), 0.7f) *
            Mat4::createScale(2.0f, 0.5f, 4.0f),
        Mat4::createPerspective(60.0f, 1070.0f / 569.0f, 10.0f, 1000.0f) *
            Mat4::createLookAt({240, 160, 277}, {240, 160, 0}, Vec3::UNIT_Y),
        Mat4::createOrthographicOffCenter(0.0f, 480.0f, 0.0f, 320.0f, -1024.0f, 1024.0f),
    };
    for (const Mat4& m : cases) {
        // inverse() overwrites the matrix it is called on, so the original is kept for the
        // product.
        Mat4 inv = m;
        ASSERT_TRUE(inv.inverse());
        const Mat4 product = m * inv;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Mat4::IDENTITY.m[i], 1e-4f) << i;
    }
    // A zero scale makes the determinant 0. The call must report that and leave the matrix as it
    // was.
    Mat4 singular = Mat4::createScale(1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(singular.inverse());
    EXPECT_EQ(singular, Mat4::createScale(1.0f, 0.0f, 1.0f));
}

TEST(Mat4, ProjectionsMapTheViewVolumeToClipSpace) {
    const Mat4 ortho = Mat4::createOrthographicOffCenter(0.0f, 480.0f, 0.0f, 320.0f, -1024.0f, 1024.0f);
    // z = 0 is the middle of the range -1024 to 1024, so it lands on 0.
    expectNear(ortho.transformPoint({0.0f, 0.0f, 0.0f}), {-1.0f, -1.0f, 0.0f});
    expectNear(ortho.transformPoint({480.0f, 320.0f, 0.0f}), {1.0f, 1.0f, 0.0f});

    // The default 3-D camera: eye at the design centre, looking down -z at the z = 0 plane,
    // which the projection maps edge to edge.
    const float width = 480.0f, height = 320.0f;
    // 1.1547005 is 2 * tan(30 degrees). At a distance of 320 / 1.1547 = 277.13 a 60 degree view is
    // therefore exactly 320 units high.
    const float eyeZ = height / 1.1547005f;
    const Mat4 view =
        Mat4::createLookAt({width / 2, height / 2, eyeZ}, {width / 2, height / 2, 0}, Vec3::UNIT_Y);
    expectNear(view.transformPoint({width / 2, height / 2, eyeZ}), {0.0f, 0.0f, 0.0f});
    const Mat4 viewProjection =
        Mat4::createPerspective(60.0f, width / height, 10.0f, eyeZ + height / 2) * view;
    // Transformed as a Vec4 because w is needed: perspective leaves the distance from the eye in
    // w, and only the division by it gives clip positions from -1 to 1.
    const Vec4 corner = viewProjection.transformVector(Vec4(width, height, 0.0f, 1.0f));
    // Only x and y are compared; the depth is replaced by 0 on both sides.
    expectNear({corner.x / corner.w, corner.y / corner.w, 0.0f}, {1.0f, 1.0f, 0.0f});
    const Vec4 origin = viewProjection.transformVector(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    expectNear({origin.x / origin.w, origin.y / origin.w, 0.0f}, {-1.0f, -1.0f, 0.0f});
}

}  // namespace
}  // namespace engine
