/*
 * Keeps the registration state that the listener kinds share; init resets the run-time flags,
 * leaves fixed priority and node alone, and reports success unconditionally.
 */
#include "engine/2d/EventListener.h"

namespace engine {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID, std::function<void(Event*)> callback) {
    onEvent_ = std::move(callback);
    type_ = type;
    listenerID_ = listenerID;
    registered_ = false;
    paused_ = false;
    enabled_ = true;
    return true;
}

bool EventListener::checkAvailable() { return static_cast<bool>(onEvent_); }

}  // namespace engine
