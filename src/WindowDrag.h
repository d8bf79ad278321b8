#pragma once

#include <optional>

#include "engine/platform/ScreenGeometry.h"

// The arithmetic of dragging a borderless window with the mouse, apart from
// the window system. Each step places the window at the position it had when
// the button went down plus the cursor's movement since then. Positions are
// never read back between steps: on X11 a move is carried out
// asynchronously (by the window manager when there is one), so a rectangle
// read right after a move may still be the old one and would make the window
// lag behind the cursor. Because every step is measured from the press, a
// move the window system clamps or refuses accumulates no offset either.
// One per process (the launcher has one window); main thread only.
class WindowDrag {
public:
    // A button went down: remember where the cursor and the window are.
    void press(const engine::ScreenPoint& cursor, const engine::ScreenRect& window);
    // The cursor moved: where the window's top-left corner goes, or nothing
    // when no drag is in progress.
    std::optional<engine::ScreenPoint> move(const engine::ScreenPoint& cursor) const;
    void release() { dragging_ = false; }

    bool isDragging() const { return dragging_; }
    // The window's size when the drag started; moves keep it.
    int width() const { return start_.width(); }
    int height() const { return start_.height(); }

private:
    bool dragging_ = false;
    engine::ScreenPoint pressCursor_;
    engine::ScreenRect start_;
};
