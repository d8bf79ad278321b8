/*
 * Stores a rectangle as a corner plus a size and derives its edges and centre on demand, so
 * changing the origin moves them all. The point, overlap and union methods work on those derived
 * edges and expect sizes that are not negative.
 */
#pragma once

#include <algorithm>

#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

// Axis-aligned rectangle: origin is the bottom-left corner, size grows right and up.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    void setRect(float x, float y, float w, float h) {
        origin.set(x, y);
        size.setSize(w, h);
    }

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2.0f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2.0f; }
    float getMaxY() const { return origin.y + size.height; }

    // A point on the edge is inside.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Rectangles that only touch along an edge intersect.
    bool intersectsRect(const Rect& r) const {
        // Looks for a gap on either axis and negates the answer: x ranges 0 to 10 and 10 to 20
        // have none, since 10 < 10 is false.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // Smallest rectangle holding both.
    Rect unionWithRect(const Rect& r) const {
        float minX = std::min(getMinX(), r.getMinX());
        float minY = std::min(getMinY(), r.getMinY());
        float maxX = std::max(getMaxX(), r.getMaxX());
        float maxY = std::max(getMaxY(), r.getMaxY());
        // An empty rectangle still counts as a place: joining (10, 10, 5, 5) with ZERO gives (0,
        // 0, 15, 15).
        return {minX, minY, maxX - minX, maxY - minY};
    }

    bool equals(const Rect& r) const { return origin.equals(r.origin) && size.equals(r.size); }
    bool operator==(const Rect& r) const { return equals(r); }
    bool operator!=(const Rect& r) const { return !equals(r); }

    static const Rect ZERO;
};

// Defined out here because Rect is still incomplete inside its own body; inline lets many source
// files share one object.
inline const Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
