#pragma once

#include <optional>

#include "engine/platform/ScreenGeometry.h"

// The arithmetic of dragging a borderless window with the mouse, apart from
// the window system. Each step moves the window by the cursor's movement
// since the previous step and then takes the window's real rectangle again,
// so a move the window system clamps or refuses accumulates no offset.
// One per process (the launcher has one window); main thread only.
class WindowDrag {
public:
    // A button went down: remember where the cursor and the window are.
    void press(const engine::ScreenPoint& cursor, const engine::ScreenRect& window);
    // The cursor moved: where the window's top-left corner goes, or nothing
    // when no drag is in progress.
    std::optional<engine::ScreenPoint> move(const engine::ScreenPoint& cursor);
    // After the window was moved: its rectangle as the window system reports it.
    void moved(const engine::ScreenRect& window);
    void release() { dragging_ = false; }

    bool isDragging() const { return dragging_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    bool dragging_ = false;
    engine::ScreenPoint lastCursor_;
    engine::ScreenRect window_;
    int width_ = 0;
    int height_ = 0;
};
