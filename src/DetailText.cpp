#include "src/DetailText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using engine::extension::FailureCode;

namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;
constexpr const char* kSeparator = " · ";
// Below this a speed reads better in KB/s than as "0.0 MB/s".
constexpr double kSlowBytesPerSecond = 1024.0 * 1024.0;
// The reasons' own words (the package manager and the installer write them
// for the log; their tests hold them).
constexpr const char* kNoSpace = "not enough disk space";
constexpr const char* kNoGame = "does not hold the game";

std::string speedText(double bytesPerSecond) {
    if (bytesPerSecond < kSlowBytesPerSecond) {
        return std::to_string(static_cast<long long>(std::lround(bytesPerSecond / 1024.0))) + " KB/s";
    }
    return DetailText::amount(bytesPerSecond / kMebibyte) + " MB/s";
}

}  // namespace

std::string DetailText::amount(double mebibytes) {
    if (!(mebibytes >= 0)) mebibytes = 0;
    char buffer[32];
    // Rounded the way the printed figure would be, so 99.96 reads "100".
    if (std::round(mebibytes * 10) / 10 < 100) {
        std::snprintf(buffer, sizeof buffer, "%.1f", mebibytes);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.0f", mebibytes);
    }
    return buffer;
}

std::string DetailText::duration(double seconds) {
    // A day is plenty: longer would only say the transfer has all but stopped.
    constexpr double kLongest = 24 * 3600.0;
    if (!(seconds > 0)) seconds = 0;
    const long long total = static_cast<long long>(std::ceil(std::min(seconds, kLongest)));
    const long long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    char buffer[32];
    if (hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours, minutes, rest);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", minutes, rest);
    }
    return buffer;
}

std::string DetailText::downloading(int64_t done, int64_t total, std::optional<double> bytesPerSecond,
                                    std::optional<double> secondsLeft, bool chinese) {
    if (total <= 0) return {};
    if (done < 0) done = 0;
    std::string text = amount(static_cast<double>(done) / kMebibyte) + " / " +
                       amount(static_cast<double>(total) / kMebibyte) + " MB";
    if (!bytesPerSecond || *bytesPerSecond <= 0) return text;
    text += kSeparator + speedText(*bytesPerSecond);
    if (!secondsLeft || done >= total) return text;
    text += kSeparator;
    text += chinese ? "剩余 " + duration(*secondsLeft) : duration(*secondsLeft) + " left";
    return text;
}

std::string DetailText::waiting(int seconds, bool chinese) {
    if (seconds < 0) seconds = 0;
    if (chinese) return std::to_string(seconds) + " 秒后重试" + kSeparator + "立即重试";
    return "next attempt in " + std::to_string(seconds) + " s" + kSeparator + "Retry now";
}

std::string DetailText::stopped(FailureCode code, const std::string& reason, bool chinese) {
    if (code == FailureCode::GameStart) return chinese ? "游戏无法启动" : "the game could not start";
    if (const std::optional<int64_t> need = neededMebibytes(reason)) {
        const std::string n = std::to_string(*need);
        return chinese ? "需要 " + n + " MB 可用空间" : n + " MB of free space needed";
    }
    if (reason.find(kNoGame) != std::string::npos)
        return chinese ? "安装包缺少游戏" : "the package holds no game";
    return {};
}

std::optional<int64_t> DetailText::neededMebibytes(const std::string& reason) {
    // "not enough disk space: need 12 MiB, have 3 MiB" (extraction) and "not
    // enough disk space for the package: need at least 12 MiB (...)" (the
    // download's own check).
    const std::size_t start = reason.find(kNoSpace);
    if (start == std::string::npos) return std::nullopt;
    std::size_t at = reason.find("need ", start);
    if (at == std::string::npos) return std::nullopt;
    at += 5;
    if (reason.compare(at, 9, "at least ") == 0) at += 9;
    int64_t value = 0;
    std::size_t digits = 0;
    for (; at < reason.size() && reason[at] >= '0' && reason[at] <= '9'; ++at, ++digits) {
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (reason[at] - '0');
    }
    if (digits == 0 || reason.compare(at, 4, " MiB") != 0) return std::nullopt;
    return value;
}
