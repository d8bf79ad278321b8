/*
 * Routes mouse events to a callback per event type: create hands the base one generic callback,
 * which reads the event's type and calls the matching public member if it is set.
 */
#include "engine/2d/EventListenerMouse.h"

#include <new>

#include "engine/2d/EventMouse.h"

namespace engine {

const std::string EventListenerMouse::LISTENER_ID = "__mouse";

EventListenerMouse* EventListenerMouse::create() {
    auto* listener = new (std::nothrow) EventListenerMouse();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerMouse::init() {
    // The members are read when an event arrives, so they can be assigned or replaced after
    // create.
    auto dispatch = [this](Event* event) {
        auto* mouse = static_cast<EventMouse*>(event);
        switch (mouse->getMouseEventType()) {
            case EventMouse::MouseEventType::Down:
                if (onMouseDown) onMouseDown(mouse);
                break;
            case EventMouse::MouseEventType::Up:
                if (onMouseUp) onMouseUp(mouse);
                break;
            case EventMouse::MouseEventType::Move:
                if (onMouseMove) onMouseMove(mouse);
                break;
            case EventMouse::MouseEventType::Scroll:
                if (onMouseScroll) onMouseScroll(mouse);
                break;
            default:
                break;
        }
    };
    return EventListener::init(Type::Mouse, LISTENER_ID, dispatch);
}

// init has set the generic callback, so a listener with none of the four is still available.
bool EventListenerMouse::checkAvailable() { return true; }

// Copies the callbacks alone; enabled state, priority and node start from their defaults.
EventListenerMouse* EventListenerMouse::clone() {
    EventListenerMouse* copy = create();
    if (copy) {
        copy->onMouseDown = onMouseDown;
        copy->onMouseUp = onMouseUp;
        copy->onMouseMove = onMouseMove;
        copy->onMouseScroll = onMouseScroll;
    }
    return copy;
}

}  // namespace engine
