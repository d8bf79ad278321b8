#include "src/WindowDrag.h"

void WindowDrag::press(const engine::ScreenPoint& cursor, const engine::ScreenRect& window) {
    lastCursor_ = cursor;
    moved(window);
    dragging_ = true;
}

std::optional<engine::ScreenPoint> WindowDrag::move(const engine::ScreenPoint& cursor) {
    if (!dragging_) return std::nullopt;
    engine::ScreenPoint target{cursor.x - lastCursor_.x + window_.left,
                               cursor.y - lastCursor_.y + window_.top};
    lastCursor_ = cursor;
    return target;
}

void WindowDrag::moved(const engine::ScreenRect& window) {
    window_ = window;
    width_ = window.right - window.left;
    height_ = window.bottom - window.top;
}
