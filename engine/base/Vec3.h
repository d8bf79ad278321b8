/*
 * A three-float value type whose operators build new vectors; the compound forms assign such a
 * result back. Length and normalization both rest on lengthSquared. The constants are declared
 * inside the struct but defined after it, because Vec3 is incomplete until its closing brace.
 */
#pragma once

#include <cmath>

#include "engine/base/Vec2.h"

namespace engine {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // Explicit, so a Vec2 never turns into a Vec3 with z = 0 unnoticed.
    constexpr explicit Vec3(const Vec2& v, float zz = 0.0f) : x(v.x), y(v.y), z(zz) {}

    void set(float xx, float yy, float zz) {
        x = xx;
        y = yy;
        z = zz;
    }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters: UNIT_X.cross(UNIT_Y) is (0, 0, 1), the reverse is (0, 0, -1), and parallel
    // vectors give zero.
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    // Unit vector in the same direction; the zero vector stays zero.
    Vec3 getNormalized() const {
        float len = length();
        // The zero test avoids 0/0, which would fill the result with NaN. For example (3, 0, 4)
        // has length 5 and becomes (0.6, 0, 0.8).
        return len == 0.0f ? *this : Vec3(x / len, y / len, z / len);
    }
    void normalize() { *this = getNormalized(); }
    Vec2 xy() const { return {x, y}; }

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    // Exact comparison; callers that need a tolerance compare components themselves.
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
};

// Inline lets each source file include these definitions while the program keeps one object per
// constant.
inline const Vec3 Vec3::ZERO{0.0f, 0.0f, 0.0f};
inline const Vec3 Vec3::ONE{1.0f, 1.0f, 1.0f};
inline const Vec3 Vec3::UNIT_X{1.0f, 0.0f, 0.0f};
inline const Vec3 Vec3::UNIT_Y{0.0f, 1.0f, 0.0f};
inline const Vec3 Vec3::UNIT_Z{0.0f, 0.0f, 1.0f};

}  // namespace engine
