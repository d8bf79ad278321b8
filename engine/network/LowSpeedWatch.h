#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace engine {
namespace network {

// The low-speed rule for one running request, kept by the worker thread.
// Measuring starts once the request has gone out (connecting is the connect
// timeout's business) and runs in consecutive windows: at the end of each
// one the average rate over it is compared with the limit, so a transfer
// below the limit is given up within two windows whatever its rate, a steady
// trickle of a byte now and then included.
class LowSpeedWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A limit or a window of 0 or less never finds a transfer too slow.
    LowSpeedWatch(int64_t limitBytesPerSecond, std::chrono::milliseconds window);

    // Called each time the worker looks. bytes: everything the transfer has
    // received so far; requestSent: whether its request has gone out. True
    // when a window has just ended below the limit; reason() then says so.
    bool tooSlow(Clock::time_point now, int64_t bytes, bool requestSent);
    // Forgets the current window: a new request starts on the same transfer.
    void restart() { measuring_ = false; }

    // "transfer too slow: 1.2 bytes/s over the last 10.4 s, below the limit
    // of 1024 bytes/s", for the window that ended last.
    std::string reason() const;

private:
    int64_t limit_;
    std::chrono::milliseconds window_;
    bool measuring_ = false;
    Clock::time_point windowStart_;
    int64_t bytesAtStart_ = 0;
    double lastRate_ = 0.0;     // bytes per second over the last window
    double lastSeconds_ = 0.0;  // its length
};

}  // namespace network
}  // namespace engine
