#pragma once

#include "engine/2d/Event.h"
#include "engine/base/Vec2.h"

namespace engine {

// A mouse button, move or wheel event. The cursor point is in design units
// with y growing upwards (the GL window converts it before dispatching).
class EventMouse : public Event {
public:
    enum class MouseEventType : int { None = 0, Down = 1, Up = 2, Move = 3, Scroll = 4 };
    enum class MouseButton : int { None = -1, Left = 0, Right = 1, Middle = 2 };

    explicit EventMouse(MouseEventType mouseEventType);

    MouseEventType getMouseEventType() const { return mouseEventType_; }
    MouseButton getMouseButton() const { return mouseButton_; }
    void setMouseButton(MouseButton button) { mouseButton_ = button; }

    // previous = current, current = (x, y); the first call also sets the start.
    void setCursorPosition(float x, float y);
    float getCursorX() const { return x_; }
    float getCursorY() const { return y_; }
    Vec2 getLocation() const { return point_; }
    Vec2 getPreviousLocation() const { return prevPoint_; }
    Vec2 getStartLocation() const { return startPoint_; }
    Vec2 getDelta() const;

    void setScrollData(float scrollX, float scrollY) {
        scrollX_ = scrollX;
        scrollY_ = scrollY;
    }
    float getScrollX() const { return scrollX_; }
    float getScrollY() const { return scrollY_; }

private:
    MouseEventType mouseEventType_;
    MouseButton mouseButton_ = MouseButton::None;
    float x_ = 0.f;
    float y_ = 0.f;
    float scrollX_ = 0.f;
    float scrollY_ = 0.f;
    bool startPointCaptured_ = false;
    Vec2 startPoint_;
    Vec2 point_;
    Vec2 prevPoint_;
};

}  // namespace engine
