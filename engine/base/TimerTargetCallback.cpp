/*
 * Calls a stored function object when the timer fires, and unschedules itself by key and target
 * once exhausted.
 */
#include "engine/base/TimerTargetCallback.h"

#include <utility>

#include "engine/base/Scheduler.h"

namespace engine {

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, void* target, std::string key,
                                         SchedulerCallback callback)
    : target_(target), callback_(std::move(callback)), key_(std::move(key)) {
    scheduler_ = scheduler;
}

void TimerTargetCallback::trigger(float dt) {
    // Calling an empty std::function would throw.
    if (callback_) callback_(dt);
}

void TimerTargetCallback::cancel() {
    scheduler_->unschedule(key_, target_);
}

}  // namespace engine
