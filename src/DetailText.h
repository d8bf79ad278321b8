#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/installer/QNAssetsManagerDelegateProtocol.h"

// The texts of the detail line beside the status line: what a download has
// done and still needs, the wait before the next attempt, and why the flow
// stopped. An empty text means the line has nothing to say and stays hidden.
// Sizes are in units of 2^20 bytes, written "MB" as players know them.
class DetailText {
public:
    // "12.3 / 119 MB · 8.4 MB/s · 0:13 left" ("剩余 0:13" in Chinese); the
    // speed and the time left only when known; empty while the length is.
    static std::string downloading(int64_t done, int64_t total, std::optional<double> bytesPerSecond,
                                   std::optional<double> secondsLeft, bool chinese);
    // The seconds to the next attempt and the item that starts it at once.
    static std::string waiting(int seconds, bool chinese);
    // The reason a final failure gives, in a few words, from the failure
    // and the reason the log gave for it; empty for any other failure.
    static std::string stopped(engine::extension::FailureCode code, const std::string& reason, bool chinese);

    // "8.4", "12.3", "119": three figures at most, one decimal below 100.
    static std::string amount(double mebibytes);
    // "0:13", "12:05", "1:02:03"; seconds rounded up.
    static std::string duration(double seconds);
    // The MiB the installer's "not enough disk space" reasons ask for; empty
    // when the reason is another.
    static std::optional<int64_t> neededMebibytes(const std::string& reason);
};
