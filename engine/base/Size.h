/*
 * Holds a width and height pair with component-wise arithmetic and a tolerant comparison that both
 * equality operators share.
 */
#pragma once

#include <cmath>

#include "engine/base/Vec2.h"

namespace engine {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    // Explicit in both directions, so a point is not taken for a size by accident.
    constexpr explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    explicit operator Vec2() const { return {width, height}; }

    constexpr Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    constexpr Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }

    // Equal when each component differs by less than kPointTolerance.
    bool equals(const Size& o) const {
        // The test is strict, so two components that are both 1 or more match only when identical:
        // floats there lie at least one tolerance apart.
        return std::fabs(width - o.width) < kPointTolerance && std::fabs(height - o.height) < kPointTolerance;
    }
    bool operator==(const Size& o) const { return equals(o); }
    bool operator!=(const Size& o) const { return !equals(o); }

    static const Size ZERO;
};

// Defined out here because Size is incomplete inside its own body.
inline const Size Size::ZERO{0.0f, 0.0f};

}  // namespace engine
