#include "engine/base/Timer.h"

namespace engine {

Timer::~Timer() = default;

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    elapsed_ = -1.0f;
    timesExecuted_ = 0;
    interval_ = seconds;
    delay_ = delay;
    useDelay_ = delay > 0.0f;
    repeat_ = repeat;
    runForever_ = repeat == RepeatForever;
}

float Timer::secondsUntilDue() const {
    if (elapsed_ == -1.0f) return 0.0f;
    const float due = useDelay_ ? delay_ : interval_;
    return due > elapsed_ ? due - elapsed_ : 0.0f;
}

void Timer::update(float dt) {
    if (elapsed_ == -1.0f) {
        // The first tick after scheduling only starts the clock.
        elapsed_ = 0.0f;
        timesExecuted_ = 0;
        return;
    }
    elapsed_ += dt;

    // A timer unscheduled inside its own trigger is already out of the table; cancelling it
    // again would remove whatever timer now carries the same key or method.
    if (useDelay_) {
        if (elapsed_ < delay_) return;
        ++timesExecuted_;
        trigger(delay_);
        elapsed_ -= delay_;
        useDelay_ = false;
        if (isExhausted()) {
            if (!aborted_) cancel();
            return;
        }
    }

    const float step = interval_ > 0.0f ? interval_ : elapsed_;
    while (elapsed_ >= step) {
        if (aborted_) return;
        ++timesExecuted_;
        trigger(step);
        elapsed_ -= step;
        if (isExhausted()) {
            if (!aborted_) cancel();
            return;
        }
        if (elapsed_ <= 0.0f) return;
    }
}

}  // namespace engine
