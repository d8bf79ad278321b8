#pragma once

#include <functional>
#include <string>

#include "engine/base/Timer.h"

namespace engine {

using SchedulerCallback = std::function<void(float)>;

// A timer that calls a function object; identified by (target, key) in its scheduler.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, void* target, std::string key, SchedulerCallback callback);

    void trigger(float dt) override;
    void cancel() override;

    void* getTarget() const { return _target; }
    const std::string& getKey() const { return _key; }
    const SchedulerCallback& getCallback() const { return _callback; }

private:
    void* _target;
    SchedulerCallback _callback;
    std::string _key;
};

}  // namespace engine
