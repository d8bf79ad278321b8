/*
 * Four floats, built singly or from a Vec3 plus an explicit w, and compared exactly.
 */
#pragma once

#include "engine/base/Vec3.h"

namespace engine {

// Homogeneous coordinates, the operand of Mat4::transformVector for projections.
struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    constexpr Vec4(const Vec3& v, float ww) : x(v.x), y(v.y), z(v.z), w(ww) {}

    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3).
    Vec3 xyz() const { return {x, y, z}; }
    bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Vec4& o) const { return !(*this == o); }
};

}  // namespace engine
