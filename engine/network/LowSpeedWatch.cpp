/*
 * Judges a transfer by its average rate over back-to-back windows, from a time, a running byte
 * total and a flag that the caller passes in at each look.
 */
#include "engine/network/LowSpeedWatch.h"

#include <cstdio>

namespace engine {
namespace network {

LowSpeedWatch::LowSpeedWatch(int64_t limitBytesPerSecond, std::chrono::milliseconds window)
    : limit_(limitBytesPerSecond), window_(window) {}

bool LowSpeedWatch::tooSlow(Clock::time_point now, int64_t bytes, bool requestSent) {
    if (limit_ <= 0 || window_.count() <= 0 || !requestSent) return false;
    if (!measuring_) {
        measuring_ = true;
        windowStart_ = now;
        bytesAtStart_ = bytes;
        return false;
    }
    const auto elapsed = now - windowStart_;
    if (elapsed < window_) return false;
    lastSeconds_ = std::chrono::duration<double>(elapsed).count();
    lastRate_ = static_cast<double>(bytes - bytesAtStart_) / lastSeconds_;
    // The next window starts at this look, not at the nominal end, so a late look lengthens a
    // window without skewing its rate: 5000 bytes in 12.5 s count as 400 bytes/s.
    windowStart_ = now;
    bytesAtStart_ = bytes;
    return lastRate_ < static_cast<double>(limit_);
}

std::string LowSpeedWatch::reason() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "transfer too slow: %.1f bytes/s over the last %.1f s, below the limit of %lld bytes/s",
                  lastRate_, lastSeconds_, static_cast<long long>(limit_));
    return text;
}

}  // namespace network
}  // namespace engine
