/*
 * Adapts a callback on EventCustom to the base class's generic callback: create runs init, which
 * stores the callback and hands the base a wrapper that casts and forwards the event.
 */
#include "engine/2d/EventListenerCustom.h"

#include <new>

#include "engine/2d/EventCustom.h"

namespace engine {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    auto* listener = new (std::nothrow) EventListenerCustom();
    if (listener && listener->init(eventName, callback)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerCustom::init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback) {
    onCustomEvent_ = callback;
    // The wrapper reads the member, so a clone's or a later assignment's
    // callback is the one called.
    auto wrapper = [this](Event* event) {
        if (onCustomEvent_) onCustomEvent_(static_cast<EventCustom*>(event));
    };
    return EventListener::init(Type::Custom, listenerID, wrapper);
}

// An empty callback passes init but fails here, since the wrapper itself is set.
bool EventListenerCustom::checkAvailable() { return EventListener::checkAvailable() && onCustomEvent_ != nullptr; }

// Going through create gives the copy a wrapper bound to itself, not to this listener.
EventListenerCustom* EventListenerCustom::clone() { return create(getListenerID(), onCustomEvent_); }

}  // namespace engine
