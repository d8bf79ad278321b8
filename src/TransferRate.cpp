#include "src/TransferRate.h"

#include <algorithm>

namespace {

// Points closer than this to the one before are merged into it.
constexpr double kPointSpacing = 0.1;
// How far the time left may move beyond the clock's own count-down, per
// second: at least this many seconds, or this share of itself when longer.
constexpr double kLeftStepSeconds = 1.0;
constexpr double kLeftStepShare = 0.1;

}  // namespace

void TransferRate::reset() {
    points_.clear();
    shownLeft_.reset();
}

void TransferRate::sample(double at, int64_t bytes) {
    if (!points_.empty()) {
        if (at < points_.back().at) return;
        if (bytes < points_.back().bytes) reset();
    }
    if (points_.empty()) {
        firstAt_ = at;
        points_.push_back({at, bytes});
        return;
    }
    // The newest point moves along until it is far enough from the one
    // before to stand on its own.
    if (points_.size() >= 2 && at - points_[points_.size() - 2].at < kPointSpacing) {
        points_.back() = {at, bytes};
    } else {
        points_.push_back({at, bytes});
    }
    // One point at or before the window's start stays, so the window is
    // always covered whole.
    while (points_.size() > 2 && points_[1].at <= at - kWindowSeconds) points_.pop_front();
}

std::optional<double> TransferRate::bytesPerSecond() const {
    if (points_.size() < 2) return std::nullopt;
    const Point& newest = points_.back();
    if (newest.at - firstAt_ < kWarmUpSeconds) return std::nullopt;
    const Point& oldest = points_.front();
    const double span = newest.at - oldest.at;
    if (span <= 0) return std::nullopt;
    return static_cast<double>(newest.bytes - oldest.bytes) / span;
}

std::optional<double> TransferRate::secondsLeft(int64_t remaining) {
    const std::optional<double> speed = bytesPerSecond();
    if (!speed || *speed <= 0) {
        shownLeft_.reset();
        return std::nullopt;
    }
    const double now = points_.back().at;
    const double target = static_cast<double>(std::max<int64_t>(remaining, 0)) / *speed;
    if (!shownLeft_) {
        shownLeft_ = target;
    } else {
        const double elapsed = std::max(0.0, now - shownAt_);
        const double counted = std::max(0.0, *shownLeft_ - elapsed);
        const double step = elapsed * std::max(kLeftStepSeconds, kLeftStepShare * counted);
        shownLeft_ = std::clamp(target, counted - step, counted + step);
    }
    shownAt_ = now;
    return shownLeft_;
}
