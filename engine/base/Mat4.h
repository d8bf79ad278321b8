#pragma once

#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"

namespace engine {

// 4x4 matrix of floats, column-major: m[col * 4 + row]; the translation sits in m[12..14].
// Vectors are columns, so (a * b) * v applies b first.
struct Mat4 {
    float m[16];

    // Identity.
    Mat4();
    // Elements given row by row, as the matrix is written on paper.
    Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
         float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    // 16 floats already in column-major order.
    explicit Mat4(const float* columnMajor);

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;

    void setIdentity();
    bool isIdentity() const;

    // Builders. Angles are in radians unless the name says degrees.
    static Mat4 createTranslation(float x, float y, float z);
    static Mat4 createTranslation(const Vec3& t) { return createTranslation(t.x, t.y, t.z); }
    static Mat4 createScale(float x, float y, float z);
    static Mat4 createRotation(const Quaternion& q);
    static Mat4 createRotation(const Vec3& axis, float angle);
    static Mat4 createRotationX(float angle);
    static Mat4 createRotationY(float angle);
    static Mat4 createRotationZ(float angle);
    // Orthographic projection mapping [left, right] x [bottom, top] x [-near, -far] to clip space.
    static Mat4 createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                            float zFar);
    // Centred orthographic projection of the given width and height.
    static Mat4 createOrthographic(float width, float height, float zNear, float zFar);
    // Perspective projection; fieldOfViewDegrees is the vertical angle.
    static Mat4 createPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    // View matrix of an eye looking at target with the given up direction.
    static Mat4 createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);

    Mat4 operator*(const Mat4& o) const;
    Mat4& operator*=(const Mat4& o) { return *this = *this * o; }
    bool operator==(const Mat4& o) const;  // exact, element by element
    bool operator!=(const Mat4& o) const { return !(*this == o); }

    float determinant() const;
    // Inverts in place; false (and unchanged) when the matrix is singular.
    bool inverse();
    // Inverse, or the matrix itself when singular.
    Mat4 getInversed() const;
    Mat4 getTransposed() const;

    // Point: w = 1, translation applies. Vector: w = 0, translation ignored.
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 transformVector(const Vec3& v) const;
    Vec4 transformVector(const Vec4& v) const;
    Vec4 operator*(const Vec4& v) const { return transformVector(v); }

    Vec3 getTranslation() const { return {m[12], m[13], m[14]}; }
    void translate(float x, float y, float z) { *this = *this * createTranslation(x, y, z); }
    void scale(float x, float y, float z) { *this = *this * createScale(x, y, z); }
    void rotate(const Quaternion& q) { *this = *this * createRotation(q); }
};

}  // namespace engine
