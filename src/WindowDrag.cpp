/*
 * Places a dragged window from the positions stored at the press: window left 100, press at x 250
 * and cursor at 260 give 110.
 */
#include "src/WindowDrag.h"

void WindowDrag::press(const engine::ScreenPoint& cursor, const engine::ScreenRect& window) {
    pressCursor_ = cursor;
    start_ = window;
    dragging_ = true;
}

std::optional<engine::ScreenPoint> WindowDrag::move(const engine::ScreenPoint& cursor) const {
    if (!dragging_) return std::nullopt;
    return engine::ScreenPoint{start_.left + cursor.x - pressCursor_.x,
                               start_.top + cursor.y - pressCursor_.y};
}
