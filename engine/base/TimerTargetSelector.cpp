/*
 * Calls a member function on its target when the timer fires, and unschedules itself by that
 * method and target once exhausted.
 */
#include "engine/base/TimerTargetSelector.h"

#include "engine/base/Scheduler.h"

namespace engine {

TimerTargetSelector::TimerTargetSelector(Scheduler* scheduler, Ref* target, SchedulerMethod method)
    : target_(target), method_(method) {
    scheduler_ = scheduler;
}

void TimerTargetSelector::trigger(float dt) {
    if (target_ && method_) (target_->*method_)(dt);
}

void TimerTargetSelector::cancel() {
    scheduler_->unscheduleMethod(method_, target_);
}

}  // namespace engine
