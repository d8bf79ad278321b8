// Win32: FileTimeToSystemTime, which knows the proleptic Gregorian calendar
// from 1601 to 30827 and no leap seconds.
#include <windows.h>

#include "engine/platform/UtcTime.h"

namespace engine {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;
// The last second FileTimeToSystemTime takes (0x7FFFFFFFFFFFFFFF ticks).
constexpr std::int64_t kLastSecond = 0x7FFFFFFFFFFFFFFFLL / kTicksPerSecond;

}  // namespace

bool utcTime(std::int64_t secondsSinceEpoch, UtcTime* out) {
    if (secondsSinceEpoch < -kSecondsFrom1601To1970 ||
        secondsSinceEpoch > kLastSecond - kSecondsFrom1601To1970)
        return false;
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(secondsSinceEpoch + kSecondsFrom1601To1970) * kTicksPerSecond;
    FILETIME file;
    file.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&file, &utc)) return false;
    out->year = utc.wYear;
    out->month = utc.wMonth;
    out->day = utc.wDay;
    out->hour = utc.wHour;
    out->minute = utc.wMinute;
    out->second = utc.wSecond;
    return true;
}

}  // namespace engine
