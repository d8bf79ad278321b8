#pragma once

#include <vector>

#include "engine/2d/Event.h"

namespace engine {

class Touch;

// A touch phase for up to MAX_TOUCHES touches. The event does not retain its
// touches; the GL window owns them.
class EventTouch : public Event {
public:
    static constexpr int MAX_TOUCHES = 15;

    enum class EventCode : int { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

    EventTouch();

    EventCode getEventCode() const { return eventCode_; }
    void setEventCode(EventCode code) { eventCode_ = code; }
    const std::vector<Touch*>& getTouches() const { return touches_; }
    void setTouches(const std::vector<Touch*>& touches) { touches_ = touches; }
    void addTouch(Touch* touch) { touches_.push_back(touch); }

private:
    EventCode eventCode_ = EventCode::Began;
    std::vector<Touch*> touches_;
};

}  // namespace engine
