// Worker threads hand work to the main thread through the scheduler's queue while the main
// thread keeps ticking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/Scheduler.h"

namespace engine {
namespace {

TEST(MainThreadQueue, EveryQueuedFunctionRunsOnceOnTheTickingThreadInEachSendersOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    auto* scheduler = new Scheduler();
    const std::thread::id mainThread = std::this_thread::get_id();

    // Touched only by queued functions, i.e. only on the main thread.
    std::vector<std::vector<int>> received(kThreads);
    int offMainThread = 0;
    std::atomic<int> finishedSenders{0};

    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                scheduler->runOnMainThread([&, t, i] {
                    received[t].push_back(i);
                    if (std::this_thread::get_id() != mainThread) ++offMainThread;
                });
            }
            finishedSenders.fetch_add(1);
        });
    }
    // Keep ticking while senders run; one more tick after the last one finished drains the rest.
    while (finishedSenders.load() < kThreads) scheduler->tick(0.016f);
    for (auto& sender : senders) sender.join();
    scheduler->tick(0.016f);

    EXPECT_EQ(offMainThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kPerThread)) << "sender " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(received[t][i], i) << "sender " << t;
    }
    scheduler->release();
}

TEST(MainThreadQueue, FunctionsQueuedFromAWorkerBeforeTheTickRunInThatTick) {
    auto* scheduler = new Scheduler();
    bool ran = false;
    std::thread worker([&] { scheduler->runOnMainThread([&] { ran = true; }); });
    worker.join();  // the append happened before this tick
    scheduler->tick(0.016f);
    EXPECT_TRUE(ran);
    scheduler->release();
}

// The run loop's wake-up is called once per queued function, from the sender's thread, and never
// after the loop cleared it while senders were still queueing.
TEST(MainThreadQueue, EachQueuedFunctionWakesTheLoopUntilTheWakeUpIsCleared) {
    constexpr int kThreads = 3;
    constexpr int kPerThread = 500;
    auto* scheduler = new Scheduler();
    std::atomic<int> wakeUps{0};
    scheduler->setMainThreadWakeUp([&] { ++wakeUps; });
    std::atomic<int> queued{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                scheduler->runOnMainThread([] {});
                ++queued;
            }
        });
    }
    // Cleared while the senders are still at work.
    while (queued.load() < kPerThread) scheduler->tick(0.016f);
    scheduler->setMainThreadWakeUp(nullptr);
    const int atClearing = wakeUps.load();
    for (auto& sender : senders) sender.join();
    scheduler->tick(0.016f);

    EXPECT_GE(atClearing, kPerThread);
    EXPECT_EQ(wakeUps.load(), atClearing) << "no wake-up after it was cleared";
    EXPECT_FALSE(scheduler->hasMainThreadWork());
    scheduler->release();
}

}  // namespace
}  // namespace engine
