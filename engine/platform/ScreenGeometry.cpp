/*
 * Centres a window in the part of the desktop that a task bar leaves free, computing on plain
 * values only.
 */
#include "engine/platform/ScreenGeometry.h"

#include <algorithm>

namespace engine {

ScreenRect subtractRect(const ScreenRect& from, const ScreenRect& cut) {
    if (from.isEmpty()) return ScreenRect{};
    ScreenRect overlap{std::max(from.left, cut.left), std::max(from.top, cut.top),
                       std::min(from.right, cut.right), std::min(from.bottom, cut.bottom)};
    if (overlap.isEmpty()) return from;
    if (overlap == from) return ScreenRect{};

    ScreenRect result = from;
    bool fullHeight = overlap.top == from.top && overlap.bottom == from.bottom;
    bool fullWidth = overlap.left == from.left && overlap.right == from.right;
    if (fullHeight) {
        // A full-height strip touching neither side would split the rectangle in two, so neither
        // branch applies and the result stays whole.
        if (overlap.left == from.left) {
            result.left = overlap.right;
        } else if (overlap.right == from.right) {
            result.right = overlap.left;
        }
    } else if (fullWidth) {
        if (overlap.top == from.top) {
            result.top = overlap.bottom;
        } else if (overlap.bottom == from.bottom) {
            // A desktop of 1920 x 1080 with a bar from y 1040 down to 1080 ends at 1040.
            result.bottom = overlap.top;
        }
    }
    return result;
}

ScreenPoint centredWindowPosition(const ScreenRect& desktop, const std::optional<ScreenRect>& taskBar,
                                  const ScreenRect& window) {
    ScreenRect area = taskBar ? subtractRect(desktop, *taskBar) : desktop;
    // A window larger than the area gives a negative offset, so its corner lies outside the area.
    return ScreenPoint{area.left + (area.width() - window.width()) / 2,
                       area.top + (area.height() - window.height()) / 2};
}

}  // namespace engine
