#include "engine/base/TimerTargetSelector.h"

#include "engine/base/Scheduler.h"

namespace engine {

TimerTargetSelector::TimerTargetSelector(Scheduler* scheduler, Ref* target, SchedulerMethod method)
    : _target(target), _method(method) {
    _scheduler = scheduler;
}

void TimerTargetSelector::trigger(float dt) {
    if (_target && _method) (_target->*_method)(dt);
}

void TimerTargetSelector::cancel() {
    _scheduler->unscheduleMethod(_method, _target);
}

}  // namespace engine
