// Win32: QueryPerformanceCounter is the counter. Sleep is only as fine as
// the system timer, so the timer resolution is raised to the finest the
// system offers (at most 1 ms) while the process paces frames, and the last
// stretch before a deadline is spent yielding instead of sleeping.
#include <windows.h>

#include <mmsystem.h>

#include "engine/platform/Clock.h"

namespace engine {

namespace {

// The raised timer resolution, from the first sleep until the process
// ends; the system drops it with the process in any case.
class TimerResolution {
public:
    TimerResolution() {
        TIMECAPS caps;
        if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return;
        UINT period = caps.wPeriodMin > 1 ? caps.wPeriodMin : 1;
        if (period > caps.wPeriodMax) period = caps.wPeriodMax;
        if (timeBeginPeriod(period) == TIMERR_NOERROR) period_ = period;
    }
    ~TimerResolution() {
        if (period_ != 0) timeEndPeriod(period_);
    }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

private:
    UINT period_ = 0;
};

}  // namespace

int64_t performanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t performanceFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

void sleepUntilCounter(int64_t deadline) {
    static TimerResolution resolution;
    const int64_t frequency = performanceFrequency();
    for (;;) {
        const int64_t now = performanceCounter();
        if (now >= deadline) return;
        // Whole milliseconds left, less the one a sleep may overshoot by;
        // below two the thread only yields until the deadline.
        const int64_t milliseconds = (deadline - now) * 1000 / frequency;
        if (milliseconds - 1 > 1) {
            Sleep(static_cast<DWORD>(milliseconds - 1));
        } else {
            Sleep(0);
        }
    }
}

}  // namespace engine
