/*
 * Builds, chains and applies 3D rotations held as four floats. fromAxisAngle() makes one,
 * operator* combines two, and rotate() applies the result to a vector through that same product.
 * The product does not renormalise, so rounding in long chains drifts from unit length until
 * getNormalized() is called.
 */
#pragma once

#include <cmath>

#include "engine/base/Vec3.h"

namespace engine {

// Rotation as a unit quaternion (x, y, z imaginary, w real).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    // Rotation of angle radians about axis (normalised here).
    static Quaternion fromAxisAngle(const Vec3& axis, float angle) {
        Vec3 n = axis.getNormalized();
        float s = std::sin(angle * 0.5f);
        // Half the angle is used because rotate() multiplies on both sides: half a turn about z
        // gives roughly (0, 0, 1, 0).
        return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
    }
    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    float length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    Quaternion getNormalized() const {
        float len = length();
        // A zero quaternion comes back unchanged, which avoids dividing by zero.
        return len == 0.0f ? *this : Quaternion(x / len, y / len, z / len, w / len);
    }
    Quaternion getConjugated() const { return {-x, -y, -z, w}; }

    // Hamilton product: (a * b) applies b first, then a.
    Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 rotate(const Vec3& v) const {
        // The conjugate equals the inverse only at unit length; a quaternion of length 2 would
        // also scale v by 4.
        Quaternion r = *this * Quaternion(v.x, v.y, v.z, 0.0f) * getConjugated();
        return {r.x, r.y, r.z};
    }
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

}  // namespace engine
