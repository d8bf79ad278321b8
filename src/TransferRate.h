#pragma once

#include <cstdint>
#include <deque>
#include <optional>

// The speed of one download attempt and the time it still needs, as the
// detail line shows them: the speed over the last few seconds of progress
// reports, the time left from that speed and never jumping (it counts down
// with the clock and moves towards what the speed says by a bounded step per
// second). Both stay unknown until the attempt has run long enough for them
// to mean something. Times are seconds on any steady clock; the owner feeds
// the bytes the attempt has on disk, also when no report came (a stall shows
// as a falling speed). Main thread only.
class TransferRate {
public:
    // The span the speed is measured over, and how much of an attempt must
    // have been seen before speed and time left are shown.
    static constexpr double kWindowSeconds = 5.0;
    static constexpr double kWarmUpSeconds = 2.0;

    // Forgets the attempt: the next sample starts a new one.
    void reset();
    // The bytes on disk at time `at`. Fewer bytes than before (the partial
    // download was dropped) start a new attempt; a time before the last
    // sample is ignored.
    void sample(double at, int64_t bytes);
    // Bytes per second over the window; empty during the warm-up.
    std::optional<double> bytesPerSecond() const;
    // Seconds until `remaining` more bytes are in at the smoothed speed;
    // empty while the speed is unknown or zero. Call once per refresh: the
    // step it may move by grows with the time since the last call.
    std::optional<double> secondsLeft(int64_t remaining);

private:
    struct Point {
        double at;
        int64_t bytes;
    };
    // Oldest first; thinned to a point per tenth of a second, with the
    // newest always last.
    std::deque<Point> points_;
    double firstAt_ = 0;
    std::optional<double> shownLeft_;
    double shownAt_ = 0;
};
