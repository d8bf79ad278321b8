#pragma once

#include <functional>
#include <vector>

#include "engine/2d/EventListener.h"

namespace engine {

class Touch;

// Receives touches one at a time. A touch is delivered as moved, ended or
// cancelled only to listeners that claimed it by answering true on began; a
// swallowing listener hides a claimed touch from every listener after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;  // "__touch_one_by_one"

    static EventListenerTouchOneByOne* create();

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    void setSwallowing(bool swallow) { swallowTouches_ = swallow; }
    bool isSwallowing() const { return swallowTouches_; }

    // Touches this listener claimed on began and still tracks (not retained).
    std::vector<Touch*>& claimedTouches() { return claimedTouches_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

protected:
    EventListenerTouchOneByOne() = default;
    bool init();

private:
    std::vector<Touch*> claimedTouches_;
    bool swallowTouches_ = false;
};

}  // namespace engine
