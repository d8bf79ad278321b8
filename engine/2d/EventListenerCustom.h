/*
 * Declares a listener whose event name serves as its listener ID and whose typed callback sits
 * behind the base class's generic one, so it must be made through create.
 */
#pragma once

#include <functional>
#include <string>

#include "engine/2d/EventListener.h"

namespace engine {

class EventCustom;

// Listens for custom events of one name.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

protected:
    EventListenerCustom() = default;
    bool init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback);

    std::function<void(EventCustom*)> onCustomEvent_;
};

}  // namespace engine
