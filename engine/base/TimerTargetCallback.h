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

    void* getTarget() const { return target_; }
    const std::string& getKey() const { return key_; }
    const SchedulerCallback& getCallback() const { return callback_; }

private:
    void* target_;
    SchedulerCallback callback_;
    std::string key_;
};

}  // namespace engine
