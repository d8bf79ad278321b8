/*
 * Tracks current, previous and start cursor points through setCursorPosition, from which getDelta
 * takes the last step.
 */
#include "engine/2d/EventMouse.h"

namespace engine {

EventMouse::EventMouse(MouseEventType mouseEventType) : Event(Type::Mouse), mouseEventType_(mouseEventType) {}

void EventMouse::setCursorPosition(float x, float y) {
    x_ = x;
    y_ = y;
    // Saved before point_ changes, or the delta would be zero.
    prevPoint_ = point_;
    point_.set(x, y);
    if (!startPointCaptured_) {
        startPoint_ = point_;
        startPointCaptured_ = true;
    }
}

Vec2 EventMouse::getDelta() const { return point_ - prevPoint_; }

}  // namespace engine
