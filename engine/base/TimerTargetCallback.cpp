#include "engine/base/TimerTargetCallback.h"

#include <utility>

#include "engine/base/Scheduler.h"

namespace engine {

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, void* target, std::string key,
                                         SchedulerCallback callback)
    : _target(target), _callback(std::move(callback)), _key(std::move(key)) {
    _scheduler = scheduler;
}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) _callback(dt);
}

void TimerTargetCallback::cancel() {
    _scheduler->unschedule(_key, _target);
}

}  // namespace engine
