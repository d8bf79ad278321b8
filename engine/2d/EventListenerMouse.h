#pragma once

#include <functional>

#include "engine/2d/EventListener.h"

namespace engine {

class EventMouse;

// Receives mouse events; each type goes to its own callback (down, up, move,
// scroll), and a type without a callback is ignored.
class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;  // "__mouse"

    static EventListenerMouse* create();

    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

protected:
    EventListenerMouse() = default;
    bool init();
};

}  // namespace engine
