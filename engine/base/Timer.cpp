#include "engine/base/Timer.h"

namespace engine {

Timer::~Timer() = default;

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    _elapsed = -1.0f;
    _timesExecuted = 0;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == RepeatForever;
}

void Timer::update(float dt) {
    if (_elapsed == -1.0f) {
        // The first tick after scheduling only starts the clock.
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    // A timer unscheduled inside its own trigger is already out of the table; cancelling it
    // again would remove whatever timer now carries the same key or method.
    if (_useDelay) {
        if (_elapsed < _delay) return;
        ++_timesExecuted;
        trigger(_delay);
        _elapsed -= _delay;
        _useDelay = false;
        if (isExhausted()) {
            if (!_aborted) cancel();
            return;
        }
    }

    const float step = _interval > 0.0f ? _interval : _elapsed;
    while (_elapsed >= step) {
        if (_aborted) return;
        ++_timesExecuted;
        trigger(step);
        _elapsed -= step;
        if (isExhausted()) {
            if (!_aborted) cancel();
            return;
        }
        if (_elapsed <= 0.0f) return;
    }
}

}  // namespace engine
