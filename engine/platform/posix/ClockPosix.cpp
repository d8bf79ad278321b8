// POSIX: CLOCK_MONOTONIC in nanoseconds is the counter, so a counter value is
// directly an absolute deadline for clock_nanosleep.
#include "engine/platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace engine {

namespace {
constexpr int64_t kNanosPerSecond = 1000000000;
}

int64_t performanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

int64_t performanceFrequency() {
    return kNanosPerSecond;
}

void sleepUntilCounter(int64_t deadline) {
    if (deadline <= 0) return;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / kNanosPerSecond);
    until.tv_nsec = static_cast<long>(deadline % kNanosPerSecond);
    // Absolute sleeps resume against the same deadline after a signal.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace engine
