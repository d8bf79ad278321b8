/*
 * Builds and copies listeners that carry four touch callbacks and a list of claimed touches, under
 * one shared listener ID.
 */
#include "engine/2d/EventListenerTouchOneByOne.h"

#include <new>

namespace engine {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__touch_one_by_one";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new (std::nothrow) EventListenerTouchOneByOne();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

// The dispatcher calls the four touch callbacks itself; the generic event
// callback stays empty.
bool EventListenerTouchOneByOne::init() { return EventListener::init(Type::TouchOneByOne, LISTENER_ID, nullptr); }

// onTouchBegan decides, because claiming starts there; the base check would fail on the empty
// generic callback.
bool EventListenerTouchOneByOne::checkAvailable() { return onTouchBegan != nullptr; }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    EventListenerTouchOneByOne* copy = create();
    if (copy) {
        copy->onTouchBegan = onTouchBegan;
        copy->onTouchMoved = onTouchMoved;
        copy->onTouchEnded = onTouchEnded;
        copy->onTouchCancelled = onTouchCancelled;
        // Copies the plain pointers, so both listeners then list the same touches without
        // retaining them.
        copy->claimedTouches_ = claimedTouches_;
        copy->swallowTouches_ = swallowTouches_;
    }
    return copy;
}

}  // namespace engine
