#pragma once

#include <cstdint>

namespace engine {

// Pure arithmetic of the run loop and the director's delta time, kept apart
// from the clock so that it can be checked without sleeping.

// Interval in counter ticks: the frequency taken as a float times seconds,
// multiplied in single precision and truncated.
int64_t frameIntervalTicks(float seconds, int64_t frequency);

// What the run loop does at counter value now, when the previous frame was
// found due at lastDue. A frame starts no earlier than one interval after the
// previous one was found due; until then the loop sleeps to the deadline.
struct FrameWait {
    bool due = false;
    // Counter value to sleep until when not due; 0 when due.
    int64_t deadline = 0;
};
FrameWait frameWait(int64_t lastDue, int64_t now, int64_t intervalTicks);

// Counter value to nanoseconds without overflowing for large counters:
// (c / f) * 1e9 + ((c mod f) * 1e9) / f.
int64_t counterToNanoseconds(int64_t counter, int64_t frequency);

// Seconds between two nanosecond stamps, through whole microseconds; a clock
// that went backwards yields 0, never a negative delta.
float frameDeltaSeconds(int64_t previousNanos, int64_t nowNanos);

}  // namespace engine
