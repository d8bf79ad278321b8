#pragma once

#include <cstdint>

namespace engine {

// The high-resolution monotonic counter that paces frames and measures delta
// times. It never steps backwards and is unaffected by wall-clock changes.
int64_t performanceCounter();
// Counter ticks per second.
int64_t performanceFrequency();
// Blocks the calling thread until the counter reaches deadline; returns at
// once when it already has. Precise to the scheduler's wake-up latency, so
// callers need not spin.
void sleepUntilCounter(int64_t deadline);

}  // namespace engine
