#pragma once

#include <climits>

#include "engine/base/Ref.h"

namespace engine {

class Scheduler;

// Repeat count meaning "until unscheduled".
constexpr unsigned int RepeatForever = UINT_MAX - 1;

// One interval timer of a scheduler target. The scheduler's timer table holds a reference on
// every live timer; a timer removed while it is running is kept alive (and marked aborted)
// until the end of its own step in Scheduler::tick.
class Timer : public Ref {
public:
    ~Timer() override;

    // Fires the timer's action; dt is the delay for the delayed firing, the nominal interval
    // for interval firings, or the accumulated time when the interval is 0.
    virtual void trigger(float dt) = 0;
    // Removes the timer from its scheduler; called once the timer is exhausted.
    virtual void cancel() = 0;

    // Restarts the timer: the next update only starts the clock.
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    // Advances the clock by dt and fires as many times as the elapsed time allows.
    void update(float dt);
    // Seconds of clock still to run before the next update fires the timer: 0 for a timer that
    // has yet to start its clock or fires at every update.
    float secondsUntilDue() const;

    // Fired more times than its repeat count allows (never for RepeatForever).
    bool isExhausted() const { return !runForever_ && timesExecuted_ > repeat_; }
    bool isAborted() const { return aborted_; }
    void setAborted() { aborted_ = true; }

    float getInterval() const { return interval_; }
    void setInterval(float interval) { interval_ = interval; }
    float getElapsed() const { return elapsed_; }
    float getDelay() const { return delay_; }
    unsigned int getRepeat() const { return repeat_; }
    unsigned int getTimesExecuted() const { return timesExecuted_; }
    bool isRunForever() const { return runForever_; }

protected:
    Timer() = default;

    Scheduler* scheduler_ = nullptr;  // not retained: the scheduler outlives its timers

private:
    float elapsed_ = -1.0f;  // -1: not started
    bool runForever_ = false;
    bool useDelay_ = false;
    unsigned int timesExecuted_ = 0;
    unsigned int repeat_ = 0;
    float delay_ = 0.0f;
    float interval_ = 0.0f;
    bool aborted_ = false;
};

}  // namespace engine
