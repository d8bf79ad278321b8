// The run loop of a real window (Xvfb) with nothing to draw: it sleeps in
// the window system, with no limit when nothing is scheduled and until the
// next timer otherwise, and work another thread queues for the main thread
// wakes it at once. A loop that did not wake would sleep for good: a
// watchdog ends such a sleep after a generous limit and the test fails.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/Scene.h"
#include "engine/app/Application.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/Scheduler.h"

using namespace engine;

namespace {

constexpr std::chrono::seconds kWatchdogLimit(20);

// A window that notes each sleep of the run loop before it sleeps.
class SleepRecordingView : public GLViewImpl {
public:
    static SleepRecordingView* create() {
        auto* view = new (std::nothrow) SleepRecordingView();
        if (view == nullptr) return nullptr;
        if (!view->initWindowed("Lornfell run loop test", 160, 120, 1.0f, false)) {
            view->release();
            return nullptr;
        }
        view->autorelease();
        return view;
    }

    void waitEvents(float seconds) override {
        if (beforeSleep) beforeSleep(seconds);
        GLViewImpl::waitEvents(seconds);
        if (watchdogExpired.load()) Director::instance()->end();
    }

    std::function<void(float)> beforeSleep;
    static std::atomic<bool> watchdogExpired;

private:
    SleepRecordingView() : GLViewImpl(true) {}
};

std::atomic<bool> SleepRecordingView::watchdogExpired{false};

class LoopApplication : public Application {
public:
    bool didFinishLaunching() override {
        Director* director = Director::instance();
        view = SleepRecordingView::create();
        if (view == nullptr) return false;
        director->setGLView(view);
        director->setFrameInterval(1.0f / 60);
        director->startWithScene(Scene::create());
        view->beforeSleep = [this](float seconds) { sleeps.push_back(seconds); };
        if (launched) launched(director, view);
        return true;
    }
    void didEnterBackground() override { Director::instance()->stopFrames(); }
    void willEnterForeground() override { Director::instance()->startFrames(); }

    std::function<void(Director*, SleepRecordingView*)> launched;
    // The length of each sleep, infinity for none.
    std::vector<float> sleeps;

private:
    SleepRecordingView* view = nullptr;
};

// Runs the application; a sleep that outlasts the limit is ended by the
// watchdog, which the result reports.
struct LoopRun {
    int exitCode = -1;
    bool watchdogFired = false;
};

LoopRun runWithWatchdog(LoopApplication& application) {
    LoopRun result;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, kWatchdogLimit, [&] { return finished; })) return;
        result.watchdogFired = true;
        // The sleeping view ends the director once it wakes.
        SleepRecordingView::watchdogExpired.store(true);
        glfwPostEmptyEvent();
    });
    result.exitCode = application.run();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return result;
}

TEST(RunLoop, AnIdleLoopSleepsWithoutLimitUntilAnotherThreadQueuesWork) {
    LoopApplication application;
    std::thread worker;
    unsigned framesAtSleep = 0;
    bool workRan = false;
    application.launched = [&](Director* director, SleepRecordingView* view) {
        view->beforeSleep = [&, director](float seconds) {
            application.sleeps.push_back(seconds);
            if (!std::isinf(seconds) || worker.joinable()) return;
            framesAtSleep = director->getTotalFrames();
            worker = std::thread([director, &workRan] {
                director->getScheduler()->runOnMainThread([director, &workRan] {
                    workRan = true;
                    director->end();
                });
            });
        };
    };
    const LoopRun run = runWithWatchdog(application);
    if (worker.joinable()) worker.join();

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.watchdogFired) << "the queued work did not wake the sleeping loop";
    EXPECT_TRUE(workRan);
    EXPECT_GT(framesAtSleep, 0u) << "the window was drawn before the loop slept";
}

TEST(RunLoop, ALoopWithATimerSleepsUntilItIsDue) {
    LoopApplication application;
    int fired = 0;
    application.launched = [&](Director* director, SleepRecordingView*) {
        director->getScheduler()->schedule(
            [director, &fired](float) {
                ++fired;
                director->end();
            },
            &fired, 0.0f, 0, 0.3f, false, "end");
    };
    const LoopRun run = runWithWatchdog(application);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(fired, 1);
    // Sleeps (no more than the timer's delay each) until it fired, never one without limit.
    ASSERT_FALSE(application.sleeps.empty());
    for (float seconds : application.sleeps) {
        EXPECT_GT(seconds, 0.0f);
        EXPECT_LE(seconds, 0.3f);
    }
}

}  // namespace
