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

    // Fired more times than its repeat count allows (never for RepeatForever).
    bool isExhausted() const { return !_runForever && _timesExecuted > _repeat; }
    bool isAborted() const { return _aborted; }
    void setAborted() { _aborted = true; }

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    float getElapsed() const { return _elapsed; }
    float getDelay() const { return _delay; }
    unsigned int getRepeat() const { return _repeat; }
    unsigned int getTimesExecuted() const { return _timesExecuted; }
    bool isRunForever() const { return _runForever; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;  // not retained: the scheduler outlives its timers

private:
    float _elapsed = -1.0f;  // -1: not started
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;
};

}  // namespace engine
