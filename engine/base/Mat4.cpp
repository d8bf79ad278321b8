/*
 * Builds and combines 4x4 transforms for column vectors. The builders start from the identity, or
 * from zero for the perspective projection, and fill in only the elements that differ. Products
 * and transforms index the same column-major layout, so a change of layout would have to reach
 * every index here. Determinant and inverse share one cofactor helper.
 */
#include "engine/base/Mat4.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kZero[16] = {0};
}  // namespace

// setIdentity() copies from the constexpr array and not from IDENTITY, so matrices built during
// static initialisation elsewhere do not depend on IDENTITY existing yet.
const Mat4 Mat4::IDENTITY{kIdentity};
const Mat4 Mat4::ZERO{kZero};

Mat4::Mat4() {
    setIdentity();
}

// The initialiser list transposes the row-wise arguments into column order: m12, first row and
// second column, lands in m[4].
Mat4::Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
           float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}

Mat4::Mat4(const float* columnMajor) {
    std::memcpy(m, columnMajor, sizeof(m));
}

void Mat4::setIdentity() {
    std::memcpy(m, kIdentity, sizeof(m));
}

bool Mat4::isIdentity() const {
    // Compares bytes, so an element of -0.0 makes this false although operator== would treat it as
    // equal to 0.
    return std::memcmp(m, kIdentity, sizeof(m)) == 0;
}

Mat4 Mat4::createTranslation(float x, float y, float z) {
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Mat4::createScale(float x, float y, float z) {
    Mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Expects a unit quaternion; another length would mix scaling and distortion into the result. A
// quarter turn about z has z = w = 0.7071, so zz and wz are 1, giving m[0] = 0, m[1] = 1 and m[4]
// = -1: the x axis turns onto y.
Mat4 Mat4::createRotation(const Quaternion& q) {
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Mat4 r;
    r.m[0] = 1.0f - yy - zz;
    r.m[1] = xy + wz;
    r.m[2] = xz - wy;
    r.m[4] = xy - wz;
    r.m[5] = 1.0f - xx - zz;
    r.m[6] = yz + wx;
    r.m[8] = xz + wy;
    r.m[9] = yz - wx;
    r.m[10] = 1.0f - xx - yy;
    return r;
}

Mat4 Mat4::createRotation(const Vec3& axis, float angle) {
    return createRotation(Quaternion::fromAxisAngle(axis, angle));
}

Mat4 Mat4::createRotationX(float angle) {
    Mat4 r;
    float c = std::cos(angle), s = std::sin(angle);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

Mat4 Mat4::createRotationY(float angle) {
    Mat4 r;
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    // The signs are swapped compared with the X and Z builders because a positive turn about y
    // carries z towards x.
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

Mat4 Mat4::createRotationZ(float angle) {
    Mat4 r;
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

Mat4 Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                       float zFar) {
    Mat4 r;
    // With left 0 and right 800, m[0] is 0.0025 and m[12] is -1, so x = 0 maps to -1 and x = 800
    // to 1. Opposite bounds must differ, or these divisions are by zero.
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 2.0f / (zNear - zFar);
    r.m[12] = (left + right) / (left - right);
    r.m[13] = (top + bottom) / (bottom - top);
    r.m[14] = (zNear + zFar) / (zNear - zFar);
    return r;
}

Mat4 Mat4::createOrthographic(float width, float height, float zNear, float zFar) {
    float hw = width / 2.0f, hh = height / 2.0f;
    return createOrthographicOffCenter(-hw, hw, -hh, hh, zNear, zFar);
}

Mat4 Mat4::createPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar) {
    const float halfAngle = fieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f;
    const float f = 1.0f / std::tan(halfAngle);
    // Starts from zero because m[15] must be 0: w then comes from m[11] alone and equals -z, the
    // distance in front of the eye.
    Mat4 r(kZero);
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zFar + zNear) / (zNear - zFar);
    r.m[11] = -1.0f;
    // Together with m[10] this maps z = -zNear to -1 and z = -zFar to 1 after division by w.
    r.m[14] = 2.0f * zFar * zNear / (zNear - zFar);
    return r;
}

Mat4 Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    // z points from the target back to the eye, so the view looks down its negative z axis. The up
    // direction must not be parallel to it, since their cross product would be zero and give no x
    // axis.
    Vec3 z = (eye - target).getNormalized();
    Vec3 x = up.cross(z).getNormalized();
    Vec3 y = z.cross(x).getNormalized();
    Mat4 r;
    // The axes go into the rows, which inverts the rotation, and the last column moves the eye to
    // the origin.
    r.m[0] = x.x;
    r.m[1] = y.x;
    r.m[2] = z.x;
    r.m[4] = x.y;
    r.m[5] = y.y;
    r.m[6] = z.y;
    r.m[8] = x.z;
    r.m[9] = y.z;
    r.m[10] = z.z;
    r.m[12] = -x.dot(eye);
    r.m[13] = -y.dot(eye);
    r.m[14] = -z.dot(eye);
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    // Results go into a separate matrix, so an operand may also be the destination, as in
    // operator*=.
    Mat4 r(kZero);
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

bool Mat4::operator==(const Mat4& o) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

namespace {
// Cofactor expansion in 2x2 sub-determinants; fills inv with the adjugate.
float adjugate(const float* a, float* inv) {
    // a0 to a5 are the 2x2 determinants of columns 0 and 1, one for each pair of rows; b0 to b5
    // are those of columns 2 and 3.
    float a0 = a[0] * a[5] - a[1] * a[4];
    float a1 = a[0] * a[6] - a[2] * a[4];
    float a2 = a[0] * a[7] - a[3] * a[4];
    float a3 = a[1] * a[6] - a[2] * a[5];
    float a4 = a[1] * a[7] - a[3] * a[5];
    float a5 = a[2] * a[7] - a[3] * a[6];
    float b0 = a[8] * a[13] - a[9] * a[12];
    float b1 = a[8] * a[14] - a[10] * a[12];
    float b2 = a[8] * a[15] - a[11] * a[12];
    float b3 = a[9] * a[14] - a[10] * a[13];
    float b4 = a[9] * a[15] - a[11] * a[13];
    float b5 = a[10] * a[15] - a[11] * a[14];
    if (inv) {
        inv[0] = a[5] * b5 - a[6] * b4 + a[7] * b3;
        inv[1] = -a[1] * b5 + a[2] * b4 - a[3] * b3;
        inv[2] = a[13] * a5 - a[14] * a4 + a[15] * a3;
        inv[3] = -a[9] * a5 + a[10] * a4 - a[11] * a3;
        inv[4] = -a[4] * b5 + a[6] * b2 - a[7] * b1;
        inv[5] = a[0] * b5 - a[2] * b2 + a[3] * b1;
        inv[6] = -a[12] * a5 + a[14] * a2 - a[15] * a1;
        inv[7] = a[8] * a5 - a[10] * a2 + a[11] * a1;
        inv[8] = a[4] * b4 - a[5] * b2 + a[7] * b0;
        inv[9] = -a[0] * b4 + a[1] * b2 - a[3] * b0;
        inv[10] = a[12] * a4 - a[13] * a2 + a[15] * a0;
        inv[11] = -a[8] * a4 + a[9] * a2 - a[11] * a0;
        inv[12] = -a[4] * b3 + a[5] * b1 - a[6] * b0;
        inv[13] = a[0] * b3 - a[1] * b1 + a[2] * b0;
        inv[14] = -a[12] * a3 + a[13] * a1 - a[14] * a0;
        inv[15] = a[8] * a3 - a[9] * a1 + a[10] * a0;
    }
    // Each product joins complementary row pairs: a0 uses rows 0 and 1, b5 rows 2 and 3.
    return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
}
}  // namespace

float Mat4::determinant() const {
    return adjugate(m, nullptr);
}

bool Mat4::inverse() {
    float inv[16];
    float det = adjugate(m, inv);
    // The limit is absolute: a uniform scale of 1e-13 has a determinant near 1e-39 and counts as
    // singular. m is still untouched here.
    if (std::fabs(det) <= 2e-37f) return false;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] / det;
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 r = *this;
    // The result can be ignored, because a failed inversion leaves r as the copy.
    r.inverse();
    return r;
}

Mat4 Mat4::getTransposed() const {
    Mat4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) r.m[row * 4 + col] = m[col * 4 + row];
    return r;
}

Vec3 Mat4::transformPoint(const Vec3& p) const {
    return transformVector(Vec4(p, 1.0f)).xyz();
}

Vec3 Mat4::transformVector(const Vec3& v) const {
    return transformVector(Vec4(v, 0.0f)).xyz();
}

Vec4 Mat4::transformVector(const Vec4& v) const {
    // w weights the translation column: a shift of 5 in x adds 5 when w is 1 and nothing when w is
    // 0.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

}  // namespace engine
