// Per-frame updates, timer bookkeeping during a tick, pausing and the main-thread queue on one
// thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Scheduler.h"

namespace engine {
namespace {

// Runs a scheduler by hand, with no director: callbacks append letters or count, tick() is called
// with chosen times, and the record shows what ran and in which order. A tick runs the frame
// updates before the timers, and the first tick a timer sees only starts its clock, hence the
// tick(0.0f) before timers are expected to fire. Many tests change the schedule from inside a
// callback, where an entry must be skipped at once but may be freed only later. The holder owns
// one scheduler reference and gives it back when the test's scope ends, also after a failed
// assertion.
struct SchedulerHolder {
    Scheduler* scheduler = new Scheduler();
    ~SchedulerHolder() {
        if (scheduler) scheduler->release();
    }
    Scheduler* operator->() { return scheduler; }
};

// Stand-in objects: only their addresses matter to the scheduler.
struct Targets {
    // Eight elements give eight different addresses, so the valid indices are 0 to 7.
    int slot[8] = {};
    void* operator[](int i) { return &slot[i]; }
};

TEST(Scheduler, FrameUpdatesRunByPriorityThenRegistrationOrder) {
    SchedulerHolder scheduler;
    Targets t;
    std::string calls;
    // Makes a callback that appends its letter. The letter is captured by value, because the
    // parameter is gone when the callback runs.
    auto record = [&calls](char name) { return [&calls, name](float) { calls += name; }; };
    scheduler->scheduleFrameUpdate(record('A'), t[0], 5, false);
    scheduler->scheduleFrameUpdate(record('B'), t[1], -3, false);
    scheduler->scheduleFrameUpdate(record('C'), t[2], 0, false);
    scheduler->scheduleFrameUpdate(record('D'), t[3], -3, false);
    scheduler->scheduleFrameUpdate(record('E'), t[4], SystemPriority, false);
    scheduler->scheduleFrameUpdate(record('F'), t[5], 0, false);
    scheduler->scheduleFrameUpdate(record('G'), t[6], 1, false);
    scheduler->tick(0.016f);
    // Lower numbers run first: E at the system priority, B and D at -3, C and F at 0, G at 1, A at
    // 5. Equal priorities keep the order of registration.
    EXPECT_EQ(calls, "EBDCFGA");

    // Same priority again: the first registration stays, callback and paused state included.
    scheduler->scheduleFrameUpdate(record('x'), t[1], -3, true);
    // Another priority: the target moves.
    scheduler->scheduleFrameUpdate(record('d'), t[3], 10, false);
    calls.clear();
    scheduler->tick(0.016f);
    // No x: the second registration of t[1] was ignored, and so was its paused flag, since B still
    // runs. The d of t[3] now comes after A, as 10 is above 5.
    EXPECT_EQ(calls, "EBCFGAd");

    scheduler->unscheduleFrameUpdate(t[2]);
    scheduler->unscheduleFrameUpdate(t[7]);  // never registered: nothing happens
    calls.clear();
    scheduler->tick(0.016f);
    EXPECT_EQ(calls, "EBFGAd");
}

TEST(Scheduler, UpdateUnschedulingTheNextEntrySkipsItAndFreesItAtTheEndOfTheTick) {
    SchedulerHolder scheduler;
    Targets t;
    std::string calls;
    // Shows when B's callback is freed: the callback holds a copy of guard, and watch expires once
    // the last copy is gone.
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> watch = guard;
    bool guardAliveDuringLaterUpdate = false;

    scheduler->scheduleFrameUpdate(
        [&](float) {
            calls += 'A';
            // B is the next entry of the walk in progress, so it has to be skipped without
            // breaking that walk.
            scheduler->unscheduleFrameUpdate(t[1]);
            scheduler->unscheduleFrameUpdate(t[0]);  // itself, while running
        },
        t[0], 0, false);
    scheduler->scheduleFrameUpdate([&calls, guard](float) { calls += 'B'; }, t[1], 0, false);
    scheduler->scheduleFrameUpdate(
        [&](float) {
            calls += 'C';
            guardAliveDuringLaterUpdate = !watch.expired();
        },
        t[2], 0, false);
    // Leaves the copy inside B's callback as the only owner.
    guard.reset();

    scheduler->tick(0.016f);
    EXPECT_EQ(calls, "AC");
    // B was unscheduled before C ran, yet its callback still existed then: removal during a tick
    // only marks the entry. The same delay keeps A's callback alive while it unschedules itself.
    EXPECT_TRUE(guardAliveDuringLaterUpdate);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(scheduler->isFrameUpdateScheduled(t[0]));
    EXPECT_FALSE(scheduler->isFrameUpdateScheduled(t[1]));

    calls.clear();
    scheduler->tick(0.016f);
    EXPECT_EQ(calls, "C");
}

TEST(Scheduler, TimerUnschedulingTheNextTimerOfItsTargetSkipsIt) {
    SchedulerHolder scheduler;
    Targets t;
    std::string calls;
    scheduler->schedule(
        [&](float) {
            // k2 is due in this same tick and comes right after k1 in the target's list, so a walk
            // by position could run it anyway or miss k3.
            calls += '1';
            scheduler->unschedule("k2", t[0]);
        },
        t[0], 0.0f, false, "k1");
    scheduler->schedule([&](float) { calls += '2'; }, t[0], 0.0f, false, "k2");
    scheduler->schedule([&](float) { calls += '3'; }, t[0], 0.0f, false, "k3");
    scheduler->tick(0.0f);
    scheduler->tick(0.1f);
    EXPECT_EQ(calls, "13");
    scheduler->tick(0.1f);
    EXPECT_EQ(calls, "1313");
}

TEST(Scheduler, TargetEmptiedDuringItsOwnRunIsRemovedAfterwards) {
    SchedulerHolder scheduler;
    Targets t;
    std::string calls;
    // t0's timer unschedules everything of its own target and the next target t1.
    scheduler->schedule(
        [&](float) {
            calls += 'a';
            // The next target goes first, then the running one, so the walk loses both its current
            // place and the one it would go to next.
            scheduler->unscheduleAllForTarget(t[1]);
            scheduler->unscheduleAllForTarget(t[0]);
        },
        t[0], 0.0f, false, "a");
    scheduler->schedule([&](float) { calls += 'b'; }, t[0], 0.0f, false, "b");
    scheduler->schedule([&](float) { calls += 'c'; }, t[1], 0.0f, false, "c");
    scheduler->schedule([&](float) { calls += 'd'; }, t[2], 0.0f, false, "d");
    scheduler->tick(0.0f);
    scheduler->tick(0.1f);
    // b and c were due in this tick but were removed before their turn; d shows that the walk
    // still reached t[2].
    EXPECT_EQ(calls, "ad");
    EXPECT_FALSE(scheduler->isScheduled("a", t[0]));
    EXPECT_FALSE(scheduler->isScheduled("c", t[1]));

    // The target can be scheduled afresh, with a new paused state.
    scheduler->schedule([&](float) { calls += 'e'; }, t[0], 0.0f, true, "e");
    // The paused state comes from the new call. A leftover entry for t[0] would have kept its old,
    // running state.
    EXPECT_TRUE(scheduler->isTargetPaused(t[0]));
    calls.clear();
    scheduler->tick(0.1f);
    EXPECT_EQ(calls, "d");
}

TEST(Scheduler, PausedTargetsNeitherUpdateNorAdvanceTheirTimers) {
    SchedulerHolder scheduler;
    Targets t;
    int updates = 0;
    std::vector<float> firings;
    scheduler->scheduleFrameUpdate([&](float) { ++updates; }, t[0], 0, false);
    scheduler->schedule([&](float dt) { firings.push_back(dt); }, t[0], 0.5f, false, "poll");
    // Runs the first update and starts the timer's clock, so the pause hits a timer already under
    // way.
    scheduler->tick(0.0f);
    scheduler->pauseTarget(t[0]);
    EXPECT_TRUE(scheduler->isTargetPaused(t[0]));
    scheduler->tick(1.0f);
    scheduler->tick(1.0f);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(firings.empty());
    scheduler->resumeTarget(t[0]);
    scheduler->tick(0.5f);
    EXPECT_EQ(updates, 2);
    // Only the 0.5 after resuming counts. Had the two paused seconds been added, the timer would
    // have reported more time or fired more than once.
    EXPECT_EQ(firings, std::vector<float>{0.5f});

    // A timer scheduled paused (the downloader's polling tick) waits for resumeTarget.
    int polls = 0;
    scheduler->schedule([&](float) { ++polls; }, t[1], 0.0f, true, "tick");
    scheduler->tick(0.1f);
    scheduler->tick(0.1f);
    EXPECT_EQ(polls, 0);
    scheduler->resumeTarget(t[1]);
    scheduler->tick(0.1f);  // starts the clock
    scheduler->tick(0.1f);
    // Two ticks, one firing: the clock did not start while the target was paused.
    EXPECT_EQ(polls, 1);
}

TEST(Scheduler, UnscheduleAllSparesNothing) {
    SchedulerHolder scheduler;
    Targets t;
    int calls = 0;
    auto count = [&calls](float) { ++calls; };
    // One update each at the system priority, at zero and at a positive priority, so that no
    // priority group is left out; the other five targets get timers.
    scheduler->scheduleFrameUpdate(count, t[0], SystemPriority, false);
    scheduler->scheduleFrameUpdate(count, t[1], 0, false);
    scheduler->scheduleFrameUpdate(count, t[2], 7, false);
    for (int i = 3; i < 8; ++i) scheduler->schedule(count, t[i], 0.0f, false, "k");
    scheduler->unscheduleAll();
    // Two ticks, because a surviving timer would only start its clock in the first and show itself
    // in the second.
    scheduler->tick(0.0f);
    scheduler->tick(0.1f);
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(scheduler->isFrameUpdateScheduled(t[i]));
        EXPECT_FALSE(scheduler->isScheduled("k", t[i]));
    }
}

TEST(Scheduler, UnscheduleAllFromInsideATickIsSafe) {
    // The director's shutdown path may run from a callback; every target goes, including the one
    // whose timer is running.
    SchedulerHolder scheduler;
    Targets t;
    int later = 0;
    // Registered first, so that the other timers are still ahead in the tick when everything is
    // unscheduled.
    scheduler->schedule([&](float) { scheduler->unscheduleAll(); }, t[0], 0.0f, false, "end");
    scheduler->schedule([&](float) { ++later; }, t[0], 0.0f, false, "same target");
    scheduler->schedule([&](float) { ++later; }, t[1], 0.0f, false, "next target");
    scheduler->scheduleFrameUpdate([&](float) { ++later; }, t[2], 0, false);
    scheduler->tick(0.0f);
    // The first tick already ran the frame update once, so the count starts again for the tick
    // that matters.
    later = 0;
    scheduler->tick(0.1f);
    EXPECT_EQ(later, 1);  // only the frame update, which ran before the timers
    scheduler->tick(0.1f);
    // The frame update is gone too, so the count stays at 1.
    EXPECT_EQ(later, 1);
}

TEST(Scheduler, MainThreadQueueRunsInOrderAndWorkQueuedMeanwhileWaits) {
    SchedulerHolder scheduler;
    std::vector<int> ran;
    scheduler->runOnMainThread([&] {
        ran.push_back(1);
        // Queued while the queue is being run. If it joined the current batch, a function that
        // queues itself again would keep the tick from returning.
        scheduler->runOnMainThread([&] { ran.push_back(3); });
    });
    scheduler->runOnMainThread([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    scheduler->tick(0.016f);
    // 2 runs before 3 because 3 was queued only when 1 ran, and it is left for the next tick.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    scheduler->tick(0.016f);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(Scheduler, DestructionDropsQueuedFunctionsUnrunAndReleasesTimers) {
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> watch = guard;
    bool ran = false;
    {
        SchedulerHolder scheduler;
        Targets t;
        // Timer, frame update and queued function each hold a copy of guard, so watch expires only
        // if all three are freed.
        scheduler->schedule([guard](float) {}, t[0], 1.0f, false, "k");
        scheduler->scheduleFrameUpdate([guard](float) {}, t[1], 0, false);
        scheduler->runOnMainThread([&ran, guard] { ran = true; });
        // Drops the test's own copy; the check after it confirms that the callbacks still hold
        // theirs.
        guard.reset();
        EXPECT_FALSE(watch.expired());
    }
    // The holder's destructor has released the scheduler at the closing brace, and with it the
    // three callbacks.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace engine
