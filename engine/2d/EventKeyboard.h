#pragma once

#include "engine/2d/Event.h"

namespace engine {

// A key press or release; the key code is the engine's own (the GL window
// maps platform codes to it). Nothing in the launcher listens for these.
class EventKeyboard : public Event {
public:
    EventKeyboard(int keyCode, bool pressed);

    int getKeyCode() const { return keyCode_; }
    bool isPressed() const { return pressed_; }

private:
    int keyCode_;
    bool pressed_;
};

}  // namespace engine
