// POSIX: gmtime_r, the reentrant form, since the log stamps lines from any
// thread.
#include "engine/platform/UtcTime.h"

#include <ctime>

namespace engine {

bool utcTime(std::int64_t secondsSinceEpoch, UtcTime* out) {
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    if (static_cast<std::int64_t>(seconds) != secondsSinceEpoch) return false;
    struct tm utc {};
    if (gmtime_r(&seconds, &utc) == nullptr) return false;
    out->year = utc.tm_year + 1900;
    out->month = utc.tm_mon + 1;
    out->day = utc.tm_mday;
    out->hour = utc.tm_hour;
    out->minute = utc.tm_min;
    out->second = utc.tm_sec;
    return true;
}

}  // namespace engine
