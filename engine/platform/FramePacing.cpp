/*
 * Decides when a frame is due and turns clock readings into frame times, in stateless functions
 * whose tick arguments must come from one counter.
 */
#include "engine/platform/FramePacing.h"

namespace engine {

int64_t frameIntervalTicks(float seconds, int64_t frequency) {
    return static_cast<int64_t>(static_cast<float>(frequency) * seconds);
}

FrameWait frameWait(int64_t lastDue, int64_t now, int64_t intervalTicks) {
    FrameWait wait;
    if (now - lastDue >= intervalTicks) {
        wait.due = true;
    } else {
        wait.deadline = lastDue + intervalTicks;
    }
    return wait;
}

int64_t counterToNanoseconds(int64_t counter, int64_t frequency) {
    constexpr int64_t kNanosPerSecond = 1000000000;
    // Converting whole seconds apart keeps the product small: 25 ticks at frequency 10 give
    // 2000000000 plus 5 * 1000000000 / 10, so 2500000000.
    return (counter / frequency) * kNanosPerSecond + ((counter % frequency) * kNanosPerSecond) / frequency;
}

float frameDeltaSeconds(int64_t previousNanos, int64_t nowNanos) {
    int64_t micros = (nowNanos - previousNanos) / 1000;
    float delta = static_cast<float>(micros) / 1000000.0f;
    return delta < 0.0f ? 0.0f : delta;
}

}  // namespace engine
