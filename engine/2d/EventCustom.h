#pragma once

#include <string>

#include "engine/2d/Event.h"

namespace engine {

// A named notification; its name is the listener ID it is dispatched under.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName);

    const std::string& getEventName() const { return eventName_; }
    void* getUserData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }

private:
    std::string eventName_;
    void* userData_ = nullptr;
};

}  // namespace engine
