#pragma once

// What the minimal comparison programs of the benchmarks share: a stop flag
// set by SIGTERM, the monotonic clock in nanoseconds, and a sleep to an
// absolute deadline (the launcher paces its frames the same way). Header
// only and free of the engine, so each baseline stays a plain GLFW program.
#include <csignal>
#include <cstdint>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onTerminate(int) {
    stopRequested = 1;
}

int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntil(int64_t deadline) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / 1000000000);
    until.tv_nsec = static_cast<long>(deadline % 1000000000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace
