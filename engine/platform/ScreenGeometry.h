#pragma once

#include <optional>

namespace engine {

// A rectangle in screen pixels; right and bottom are exclusive edges.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const ScreenRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
};

// from minus cut, where the result must stay a rectangle: it shrinks only
// when cut spans a whole side of from (full width along the top or bottom
// edge, or full height along the left or right edge). Any other overlap
// leaves from unchanged; a cut that covers all of from empties it.
ScreenRect subtractRect(const ScreenRect& from, const ScreenRect& cut);

// Top-left corner that centres a window of the given screen rectangle on
// the desktop, after removing the task bar from the desktop when one is
// given. Integer arithmetic, halves truncated toward zero.
ScreenPoint centredWindowPosition(const ScreenRect& desktop, const std::optional<ScreenRect>& taskBar,
                                  const ScreenRect& window);

}  // namespace engine
