// Interval timers driven through a real scheduler: firing counts, reported deltas, delays,
// repeat counts and re-scheduling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Scheduler.h"
#include "engine/base/TimerTargetCallback.h"

namespace engine {
namespace {

// Drives interval timers with hand-picked tick times and checks which callbacks ran and with which
// delta. A test makes its own scheduler, registers callbacks under a target address plus a key or
// method, then calls tick() and compares what the callbacks recorded. One test skips the
// scheduler's bookkeeping and updates a timer object directly to see its elapsed time. Throughout,
// the first tick a timer sees only starts its clock, so a test has to spend one tick before time
// begins to count.
struct Firing {
    int tick;
    float dt;
    // The deltas are compared exactly, which holds because a timer with an interval or delay
    // reports that setting itself and not a measured sum.
    bool operator==(const Firing& o) const { return tick == o.tick && dt == o.dt; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Firing;
// a failed comparison then prints ticks and deltas in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Firing& f) {
    return os << "{tick " << f.tick << ", dt " << f.dt << "}";
}

// Owns one reference and gives it up in the destructor, so the scheduler is also released when an
// ASSERT leaves a test early.
struct SchedulerHolder {
    Scheduler* scheduler = new Scheduler();
    ~SchedulerHolder() { scheduler->release(); }
    Scheduler* operator->() { return scheduler; }
};

struct FiringCase {
    const char* name;
    float interval;
    // Counts the firings after the first one: 2 gives three firings in all, 0 gives one.
    unsigned int repeat;
    float delay;
    std::vector<float> deltas;  // the first tick only starts the clock
    std::vector<Firing> expected;
    bool scheduledAfter;
};

// In the delay row, tick 0 starts the clock and four ticks of 0.25 reach the delay of 1.0 at tick
// 4, which reports 1.0. Two more ticks make each interval of 0.5, so ticks 6 and 8 follow, and the
// last two ticks find the timer gone.
TEST(Timer, FiresAsOftenAndWithTheDeltasItsSettingsSay) {
    // clang-format off
    const FiringCase cases[] = {
        {"repeat 0 fires once after the clock started", 0.5f, 0, 0.0f, {0.3f, 0.25f, 0.25f, 0.25f, 1.0f},
         {{2, 0.5f}}, false},
        {"delay then interval, repeat+1 firings in all", 0.5f, 2, 1.0f,
         {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
         {{4, 1.0f}, {6, 0.5f}, {8, 0.5f}}, false},
        {"long frame fires several times, each with the interval", 0.5f, RepeatForever, 0.0f, {0.0f, 1.6f},
         {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}}, true},
        {"long frame stops at the repeat count", 0.25f, 1, 0.0f, {0.0f, 2.0f}, {{1, 0.25f}, {1, 0.25f}}, false},
        {"interval 0 fires every tick with the accumulated time", 0.0f, RepeatForever, 0.0f,
         {0.1f, 0.25f, 0.5f}, {{1, 0.25f}, {2, 0.5f}}, true},
        {"delay only with repeat 0 fires once with the delay", 0.0f, 0, 0.75f, {0.0f, 0.5f, 0.5f, 0.5f},
         {{2, 0.75f}}, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler for each row keeps a timer that repeats forever from living on under the
        // same key in the next row.
        SchedulerHolder scheduler;
        // Only the address matters: it identifies the target together with the key.
        int target = 0;
        int tick = 0;
        std::vector<Firing> firings;
        scheduler->schedule(
            [&](float dt) {
                // The counter is read by reference and moves on only after tick() returns, so the
                // firings of one long frame share an index.
                firings.push_back({tick, dt});
            },
            &target, c.interval, c.repeat, c.delay, false, "k");
        for (float delta : c.deltas) {
            // A tick of 1.6 at interval 0.5 runs the callback three times within this call; a tick
            // of 2.0 at interval 0.25 stops after two because repeat is 1.
            scheduler->tick(delta);
            ++tick;
        }
        EXPECT_EQ(firings, c.expected);
        EXPECT_EQ(scheduler->isScheduled("k", &target), c.scheduledAfter);
    }
}

TEST(Timer, LongFrameKeepsTheRemainder) {
    SchedulerHolder scheduler;
    int target = 0;
    int fired = 0;
    // Made directly and never handed to schedule(), so the test calls update() itself and has to
    // release the timer at the end.
    auto* timer = new TimerTargetCallback(scheduler.scheduler, &target, "k", [&](float) { ++fired; });
    timer->setupTimerWithInterval(0.5f, RepeatForever, 0.0f);
    // An elapsed time of -1 marks a clock that has not started, which differs from a started clock
    // at 0.
    EXPECT_EQ(timer->getElapsed(), -1.0f);
    timer->update(0.7f);  // only starts the clock
    EXPECT_EQ(timer->getElapsed(), 0.0f);
    EXPECT_EQ(fired, 0);
    timer->update(1.6f);
    // 1.6 holds three intervals of 0.5 and leaves 0.1, which stays in the elapsed time for the
    // next update.
    EXPECT_EQ(fired, 3);
    // The remainder needs a tolerance because 1.6 and 0.1 have no exact float form.
    EXPECT_NEAR(timer->getElapsed(), 0.1f, 1e-6f);
    EXPECT_EQ(timer->getTimesExecuted(), 3u);
    timer->release();
}

TEST(Timer, SchedulingALiveKeyAgainRestartsThatTimer) {
    SchedulerHolder scheduler;
    int target = 0;
    std::vector<float> first, second;
    scheduler->schedule([&](float dt) { first.push_back(dt); }, &target, 0.5f, false, "k");
    scheduler->tick(0.0f);
    // Leaves the first timer halfway through its interval, so a restart that kept the elapsed time
    // would fire on the next tick of 0.5.
    scheduler->tick(0.25f);
    // Same key, still live: restarted with the new interval, the old callback kept.
    scheduler->schedule([&](float dt) { second.push_back(dt); }, &target, 1.0f, false, "k");
    scheduler->tick(0.5f);  // restarts the clock only
    EXPECT_TRUE(first.empty());
    scheduler->tick(1.0f);
    // The delta is the new interval, yet it arrived in the old callback's list: settings were
    // replaced, the function was not.
    EXPECT_EQ(first, std::vector<float>{1.0f});
    EXPECT_TRUE(second.empty());
    // One timer only: a single unschedule leaves nothing behind.
    scheduler->unschedule("k", &target);
    EXPECT_FALSE(scheduler->isScheduled("k", &target));
}

TEST(Timer, RearmingTheSameKeyFromItsLastFiringSurvives) {
    // Either way of re-arming inside the last firing must leave exactly the new timer scheduled.
    for (bool unscheduleFirst : {false, true}) {
        SCOPED_TRACE(unscheduleFirst ? "unschedule, then schedule" : "schedule over the exhausted timer");
        SchedulerHolder scheduler;
        int target = 0;
        int oldFired = 0, newFired = 0;
        scheduler->schedule(
            [&](float) {
                ++oldFired;
                // This removes the timer whose callback is running, and the next statement still
                // reads the captures, so the callback has to outlive its own removal until it
                // returns.
                if (unscheduleFirst) scheduler->unschedule("k", &target);
                // The inner capture refers to the test's own counter and not to the outer closure,
                // so it stays valid once the old timer is gone.
                scheduler->schedule([&](float) { ++newFired; }, &target, 0.5f, 0, 0.0f, false, "k");
            },
            &target, 0.5f, 0, 0.0f, false, "k");
        scheduler->tick(0.0f);
        scheduler->tick(0.5f);
        EXPECT_EQ(oldFired, 1);
        // Clearing away the exhausted timer after its callback must not take the new one under the
        // same key with it.
        EXPECT_TRUE(scheduler->isScheduled("k", &target));
        scheduler->tick(0.0f);  // starts the new timer's clock
        scheduler->tick(0.5f);
        EXPECT_EQ(oldFired, 1);
        EXPECT_EQ(newFired, 1);
        EXPECT_FALSE(scheduler->isScheduled("k", &target));
    }
}

// A reference-counted target whose two methods can be told apart: one keeps its deltas, the other
// only counts calls.
class Ticker : public Ref {
public:
    void onTick(float dt) { ticks.push_back(dt); }
    void onOther(float) { ++others; }
    std::vector<float> ticks;
    int others = 0;
};

TEST(Timer, MemberFunctionTimersAreKeyedByMethod) {
    SchedulerHolder scheduler;
    auto* ticker = new Ticker();
    const SchedulerMethod tickMethod = toSchedulerMethod(&Ticker::onTick);
    scheduler->scheduleMethod(tickMethod, ticker, 0.25f, 1, 0.0f, false);
    scheduler->scheduleMethod(toSchedulerMethod(&Ticker::onOther), ticker, 0.0f, false);
    // Takes effect before any tick. Had the interval stayed 0.25, the first tick of 0.5 would have
    // delivered two deltas of 0.25.
    scheduler->scheduleMethod(tickMethod, ticker, 0.5f, 1, 0.0f, false);  // restarts, no second timer
    scheduler->tick(0.0f);
    scheduler->tick(0.5f);
    scheduler->tick(0.5f);
    scheduler->tick(0.5f);
    EXPECT_EQ(ticker->ticks, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_FALSE(scheduler->isScheduled(tickMethod, ticker));
    // Four ticks give three calls, since the first only starts the clock.
    EXPECT_EQ(ticker->others, 3);
    // Converting the method again yields a value equal to the one scheduled, so a caller need not
    // keep it.
    scheduler->unscheduleMethod(toSchedulerMethod(&Ticker::onOther), ticker);
    EXPECT_FALSE(scheduler->isScheduled(toSchedulerMethod(&Ticker::onOther), ticker));
    ticker->release();
}

}  // namespace
// What a sleeping run loop waits for: the tick time until the soonest timer fires, following
// delays, intervals, the clock a new timer has yet to start, and paused targets.
TEST(Timer, TheSchedulerTellsHowLongUntilTheNextTimerFires) {
    // The first tick of 0.1 starts the clock and is not counted, so the full 2.0 remains; 1.5 more
    // leaves 0.5, and the next 0.5 ends the delay and begins the interval.
    SchedulerHolder scheduler;
    int a = 0, b = 0;
    const auto nothing = [](float) {};
    EXPECT_TRUE(std::isinf(scheduler->secondsUntilNextTimer())) << "no timers";

    scheduler->schedule(nothing, &a, 0.5f, RepeatForever, 2.0f, false, "delayed");
    EXPECT_EQ(scheduler->secondsUntilNextTimer(), 0.0f) << "the clock starts at the next tick";
    scheduler->tick(0.1f);
    EXPECT_FLOAT_EQ(scheduler->secondsUntilNextTimer(), 2.0f) << "the delay comes first";
    scheduler->tick(1.5f);
    EXPECT_FLOAT_EQ(scheduler->secondsUntilNextTimer(), 0.5f);
    scheduler->tick(0.5f);
    EXPECT_FLOAT_EQ(scheduler->secondsUntilNextTimer(), 0.5f) << "then the interval";

    scheduler->schedule(nothing, &b, 0.2f, RepeatForever, 0.0f, false, "sooner");
    // A tick of zero starts the new timer's clock without moving the other one forward.
    scheduler->tick(0.0f);
    EXPECT_FLOAT_EQ(scheduler->secondsUntilNextTimer(), 0.2f) << "the soonest of all";
    scheduler->pauseTarget(&b);
    EXPECT_FLOAT_EQ(scheduler->secondsUntilNextTimer(), 0.5f) << "paused targets do not count";

    scheduler->schedule(nothing, &a, 0.0f, false, "every tick");
    scheduler->tick(0.0f);
    EXPECT_EQ(scheduler->secondsUntilNextTimer(), 0.0f) << "an interval of 0 fires at every tick";
}

// Per-frame updates get their own delta; timers still get the whole time.
TEST(Timer, TimersAndFrameUpdatesCanBeGivenDifferentDeltas) {
    SchedulerHolder scheduler;
    int target = 0, updated = 0;
    std::vector<float> fired, updates;
    scheduler->schedule([&](float dt) { fired.push_back(dt); }, &target, 1.0f, false, "timer");
    scheduler->scheduleFrameUpdate([&](float dt) { updates.push_back(dt); }, &updated, 0, false);
    EXPECT_TRUE(scheduler->hasActiveFrameUpdates(nullptr));
    EXPECT_FALSE(scheduler->hasActiveFrameUpdates(&updated)) << "the one update asked about is ignored";
    scheduler->tick(0.0f);
    // Timers take 2.5, which gives two firings of 1.0, while the frame update sees only 0.016.
    scheduler->tick(2.5f, 0.016f);
    EXPECT_EQ(fired, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(updates, (std::vector<float>{0.0f, 0.016f}));
    scheduler->pauseTarget(&updated);
    EXPECT_FALSE(scheduler->hasActiveFrameUpdates(nullptr)) << "a paused update";
}

}  // namespace engine
