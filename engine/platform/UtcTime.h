#pragma once

#include <cstdint>

namespace engine {

// A moment of the proleptic Gregorian calendar in UTC, to the second.
struct UtcTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;  // 0-60 (a leap second where the system knows one)
};

// The calendar date and time of a count of seconds since 1970-01-01T00:00:00Z;
// negative counts are before it. False when the system cannot represent that
// moment.
bool utcTime(std::int64_t secondsSinceEpoch, UtcTime* out);

}  // namespace engine
