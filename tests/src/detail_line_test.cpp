// The detail line's arithmetic and texts, without a window: the smoothed
// speed and time left, and what each state says in both languages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/DetailText.h"
#include "src/TransferRate.h"
#include "src/installer/QNAssetsManager.h"

using engine::extension::FailureCode;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// A steady 1 MiB/s fed ten times a second from t = 0 to t = seconds.
void feedSteady(TransferRate& rate, double seconds, int64_t from = 0) {
    for (int tick = 0; tick <= static_cast<int>(seconds * 10); ++tick)
        rate.sample(tick / 10.0, from + tick * kMiB / 10);
}

TEST(TransferRate, SpeedIsHiddenUntilTwoSecondsOfAnAttemptThenFollowsTheLastFiveSeconds) {
    TransferRate rate;
    EXPECT_FALSE(rate.bytesPerSecond());
    feedSteady(rate, 1.9);
    EXPECT_FALSE(rate.bytesPerSecond()) << "still warming up";
    EXPECT_FALSE(rate.secondsLeft(10 * kMiB));
    feedSteady(rate, 3.0);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_NEAR(*rate.bytesPerSecond(), kMiB, 1);

    // A burst of 10 MiB in one report is averaged over the window, not shown
    // as a spike; after a 5-second stall (reports of the same bytes) the
    // speed is down to nothing.
    rate.sample(3.1, 3 * kMiB + 10 * kMiB);
    EXPECT_NEAR(*rate.bytesPerSecond(), 13.0 / 3.1 * kMiB, 1e3);
    for (int tick = 32; tick <= 90; ++tick) rate.sample(tick / 10.0, 13 * kMiB);
    EXPECT_NEAR(*rate.bytesPerSecond(), 0, 1);
    EXPECT_FALSE(rate.secondsLeft(kMiB)) << "no time left from a speed of zero";

    // Fewer bytes than before: the partial download went, a new attempt
    // warms up again; so does one after reset().
    rate.sample(9.5, kMiB);
    EXPECT_FALSE(rate.bytesPerSecond());
    feedSteady(rate, 3.0);  // times before the last sample are ignored
    EXPECT_FALSE(rate.bytesPerSecond());
    rate.reset();
    feedSteady(rate, 3.0);
    EXPECT_TRUE(rate.bytesPerSecond());
}

// The time left counts down with the clock; when the speed halves or
// doubles it moves towards the new figure by a bounded step per second
// instead of jumping, and settles there.
TEST(TransferRate, TimeLeftCountsDownAndMovesByABoundedStep) {
    TransferRate rate;
    const int64_t total = 100 * kMiB;
    int64_t bytes = 0;
    double at = 0;
    rate.sample(at, bytes);
    while (at < 3.0) {
        at += 0.5;
        bytes += kMiB / 2;
        rate.sample(at, bytes);
    }
    std::optional<double> left = rate.secondsLeft(total - bytes);
    ASSERT_TRUE(left);
    double shown = *left;
    EXPECT_NEAR(shown, 97.5, 1.0);

    // Half the speed: the true figure doubles; each second the shown one
    // may rise by at most 10 % of itself, and gets there within a while.
    for (int second = 0; second < 30; ++second) {
        at += 1.0;
        bytes += kMiB / 2;
        rate.sample(at, bytes);
        const double next = *rate.secondsLeft(total - bytes);
        EXPECT_LE(next, shown + 0.1 * shown + 1e-6) << "second " << second;
        EXPECT_GE(next, shown - 1.0 - 0.1 * shown - 1e-6) << "second " << second;
        shown = next;
    }
    EXPECT_NEAR(shown, (total - bytes) / (kMiB / 2.0), 2.0);

    // At a steady speed it counts down one second per second.
    for (int second = 0; second < 5; ++second) {
        at += 1.0;
        bytes += kMiB / 2;
        rate.sample(at, bytes);
        const double next = *rate.secondsLeft(total - bytes);
        EXPECT_NEAR(next, shown - 1.0, 0.5);
        shown = next;
    }
}

TEST(DetailText, Figures) {
    const struct {
        double mebibytes;
        const char* text;
    } amounts[] = {{0, "0.0"},     {0.04, "0.0"},  {8.44, "8.4"},  {12.34, "12.3"}, {99.94, "99.9"},
                   {99.96, "100"}, {119.4, "119"}, {2048, "2048"}, {-1, "0.0"}};
    for (const auto& c : amounts) EXPECT_EQ(DetailText::amount(c.mebibytes), c.text) << c.mebibytes;
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0, "0:00"},    {-3, "0:00"},   {12.1, "0:13"},    {13, "0:13"},
                     {59.5, "1:00"}, {725, "12:05"}, {3723, "1:02:03"}, {1e9, "24:00:00"}};
    for (const auto& c : durations) EXPECT_EQ(DetailText::duration(c.seconds), c.text) << c.seconds;
}

TEST(DetailText, WhatEachStateSays) {
    const int64_t done = static_cast<int64_t>(12.3 * kMiB), total = static_cast<int64_t>(119 * kMiB);
    const double speed = 8.4 * kMiB;
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {DetailText::downloading(done, total, speed, 12.4, true), "12.3 / 119 MB · 8.4 MB/s · 剩余 0:13"},
        {DetailText::downloading(done, total, speed, 12.4, false), "12.3 / 119 MB · 8.4 MB/s · 0:13 left"},
        {DetailText::downloading(done, total, std::nullopt, std::nullopt, false), "12.3 / 119 MB"},
        {DetailText::downloading(done, total, speed, std::nullopt, false), "12.3 / 119 MB · 8.4 MB/s"},
        {DetailText::downloading(done, total, 12 * 1024.0, 9000, false),
         "12.3 / 119 MB · 12 KB/s · 2:30:00 left"},
        {DetailText::downloading(done, total, 0.0, 1, false), "12.3 / 119 MB"},
        {DetailText::downloading(total, total, speed, 0, false), "119 / 119 MB · 8.4 MB/s"},
        {DetailText::downloading(done, -1, speed, 1, false), ""},
        {DetailText::waiting(27, false), "next attempt in 27 s · Retry now"},
        {DetailText::waiting(27, true), "27 秒后重试 · 立即重试"},
        {DetailText::stopped(FailureCode::GameStart, "", true), "游戏无法启动"},
        {DetailText::stopped(FailureCode::GameStart, "", false), "the game could not start"},
        {DetailText::stopped(FailureCode::Package,
                             "cannot install /f/lorn.zip: not enough disk space: need 12 MiB, have 3 MiB",
                             true),
         "需要 12 MB 可用空间"},
        {DetailText::stopped(FailureCode::FileOperation,
                             engine::extension::QNAssetsManager::spaceShortfall(100 * kMiB, 0, 50 * kMiB),
                             false),
         "200 MB of free space needed"},
        {DetailText::stopped(
             FailureCode::Package,
             "/f/lorn.zip does not hold the game: \"lorn/lorn.exe\" is missing; nothing installed", true),
         "安装包缺少游戏"},
        {DetailText::stopped(FailureCode::Package, "/f/lorn.zip does not hold the game: x", false),
         "the package holds no game"},
        {DetailText::stopped(FailureCode::Package, "not enough free inodes: need 12, have 3", false), ""},
        {DetailText::stopped(FailureCode::Download, "HTTP status 404", false), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
