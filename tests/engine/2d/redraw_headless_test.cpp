// When the director draws: a frame is drawn and presented only after
// something visible changed (or while an action runs), never for a scene
// that stays the same; and how long the run loop may sleep in between.
// Counted on the headless view's swaps and the null device's frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FontTestFiles.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Label.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/ScaleTo.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Scheduler.h"
#include "tests/engine/2d/HeadlessSceneFixture.h"

using namespace engine;
using headlesstest::Kind;
using lornfell_test::kStatusFontPath;

namespace {

// Drives the director one run-loop pass at a time and compares how many frames were swapped with
// how many the device began. Tests call buildScene() first, which lays out the shared nodes and
// runs passes until nothing more is presented; without that settled start, a later count could
// include layout work. Each test then makes a change, lets presentedBy() count the result of one
// pass, or asks secondsUntilNextFrame() how long the loop could sleep: 0 means run at once,
// infinity means nothing is due.
class RedrawHeadlessTest : public headlesstest::HeadlessSceneTest {
protected:
    void TearDown() override {
        // The content scale case leaves the director at 2, so it goes back to 1 before the base
        // fixture tears down.
        director->setContentScale(1.0f);
        HeadlessSceneTest::TearDown();
    }

    // Frames presented by one pass of the run loop.
    unsigned presentedBy(const std::function<void()>& change = {}) {
        if (change) change();
        // Read after the change and before the pass, so the difference belongs to the pass alone.
        const unsigned before = view->getSwapCount();
        frame();
        const unsigned swaps = view->getSwapCount() - before;
        // Checks the other half of the rule: a pass that swaps nothing must not have begun a
        // device frame either.
        EXPECT_EQ(deviceLog().count(Kind::BeginFrame), swaps) << "a frame not presented was still drawn";
        return swaps;
    }

    // The launcher's kinds of nodes, laid out once: a sprite, a status line,
    // a bar on a sprite of its own and a menu item.
    void buildScene() {
        sprite = Sprite::create(quartersPng());
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(60.0f, 40.0f);
        scene->addChild(sprite);

        label = Label::createFromTtf("正在下载:", kStatusFontPath, 12.0f);
        ASSERT_NE(label, nullptr);
        label->setPosition(120.0f, 100.0f);
        scene->addChild(label);

        Sprite* barPicture = Sprite::create(solidPng("bar.png", "blue", 100, 8));
        ASSERT_NE(barPicture, nullptr);
        bar = ProgressTimer::create(barPicture);
        ASSERT_NE(bar, nullptr);
        bar->setType(ProgressTimer::Type::Bar);
        bar->setFillMidpoint(Vec2(0.0f, 0.5f));
        bar->setBarFillRate(Vec2(1.0f, 0.0f));
        // Starts at 10 so that the later step to 55 is a real change.
        bar->setPercent(10.0f);
        bar->setPosition(120.0f, 20.0f);
        scene->addChild(bar);

        item = MenuItemImage::create(solidPng("normal.png", "white", 16, 16),
                                     solidPng("selected.png", "red", 16, 16));
        ASSERT_NE(item, nullptr);
        item->setPosition(220.0f, 140.0f);
        scene->addChild(item);

        // Lays the scene out; after at most a few frames it is still.
        for (int i = 0; i < 3 && presentedBy() != 0;) ++i;
        // The loop above stops at the first pass that presents nothing, or after three; this
        // further pass must be still as well.
        ASSERT_EQ(presentedBy(), 0u) << "a scene that does not change keeps being drawn";
    }

    // Set by buildScene() and null before it. The nodes are used through plain pointers while they
    // are children of the scene.
    Sprite* sprite = nullptr;
    Label* label = nullptr;
    ProgressTimer* bar = nullptr;
    MenuItemImage* item = nullptr;
};

TEST_F(RedrawHeadlessTest, EachVisibleChangeDrawsOneFrameAndAStillSceneNone) {
    buildScene();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(presentedBy(), 0u);

    // Held here because the node has no parent before it is added and after it is removed. It has
    // no picture, yet both steps must count as changes.
    RefPtr<Node> extra(Node::create());
    // The entries run in order on one scene, and each must differ from the state the earlier ones
    // left: "shown" needs "hidden" before it, and "child removed" needs "child added".
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"position", [&] { sprite->setPosition(61.0f, 40.0f); }},
        {"scale", [&] { sprite->setScale(2.0f); }},
        {"rotation", [&] { sprite->setRotation(30.0f); }},
        {"anchor", [&] { sprite->setAnchorPoint(Vec2(0.0f, 0.0f)); }},
        {"content size", [&] { sprite->setContentSize(Size(30.0f, 30.0f)); }},
        {"hidden", [&] { sprite->setVisible(false); }},
        {"shown", [&] { sprite->setVisible(true); }},
        {"colour", [&] { sprite->setColor(Rgb8(255, 0, 0)); }},
        {"opacity", [&] { sprite->setOpacity(128); }},
        {"z-order", [&] { sprite->setLocalZOrder(5); }},
        {"global z-order", [&] { sprite->setGlobalZOrder(1.0f); }},
        {"child added", [&] { scene->addChild(extra.get()); }},
        {"child removed", [&] { scene->removeChild(extra.get()); }},
        {"sprite flipped", [&] { sprite->setFlippedX(true); }},
        {"sprite region", [&] { sprite->setTextureRegion(Rect(0.0f, 0.0f, 20.0f, 10.0f)); }},
        {"sprite blend", [&] { sprite->setBlendFunc(backend::BlendFunc::ADDITIVE); }},
        {"sprite texture", [&] { sprite->setTexture(solidPng("other.png", "yellow")); }},
        {"label text", [&] { label->setString("安装失败:3"); }},
        {"label text colour", [&] { label->setTextColor(Rgba8(200, 0, 0, 255)); }},
        {"label shadow", [&] { label->enableShadow(); }},
        {"bar percentage", [&] { bar->setPercent(55.0f); }},
        {"menu item selected", [&] { item->selected(); }},
        {"menu item unselected", [&] { item->unselected(); }},
        {"clear colour", [&] { director->setClearColor(RgbaF(1.0f, 0.0f, 0.0f, 1.0f)); }},
        {"content scale", [&] { director->setContentScale(2.0f); }},
        {"design size",
         [&] { view->setDesignSize(headlesstest::kWidth, headlesstest::kHeight, ScalePolicy::Contain); }},
        {"view restored",
         [&] {
             // No node changes here, yet stopping and starting again must present one frame.
             director->stopFrames();
             director->startFrames();
         }},
    };
    for (const auto& c : changes) {
        // One pass must present the change and the next must present nothing, which also gives the
        // following entry a still scene.
        EXPECT_EQ(presentedBy(c.change), 1u) << c.what;
        EXPECT_EQ(presentedBy(), 0u) << "after " << c.what;
    }

    // Setting what is already there changes nothing on screen.
    const struct {
        // Most of these read the current value back, so they stay valid whatever the table above
        // left behind.
        const char* what;
        std::function<void()> change;
    } sameValues[] = {
        {"same position", [&] { sprite->setPosition(sprite->getPosition()); }},
        {"same visibility", [&] { sprite->setVisible(true); }},
        {"same text", [&] { label->setString(label->getString()); }},
        {"same percentage", [&] { bar->setPercent(bar->getPercent()); }},
        {"same z-order", [&] { sprite->setLocalZOrder(sprite->getLocalZOrder()); }},
    };
    for (const auto& c : sameValues) EXPECT_EQ(presentedBy(c.change), 0u) << c.what;
}

TEST_F(RedrawHeadlessTest, ARunningActionDrawsEveryFrameUntilItEnds) {
    buildScene();
    sprite->runAction(ScaleTo::create(0.05f, 2.0f, 2.0f));
    ActionManager* actions = director->getActionManager();
    int passes = 0;
    while (actions->getNumberOfRunningActionsInTarget(sprite) != 0) {
        // Each completed pass sleeps at least 1 ms, so the limit leaves ten seconds or more for a
        // 0.05 s action.
        ASSERT_LT(++passes, 10000) << "the action never ended";
        // Asked before the pass, while the action still runs: the loop may not sleep at all.
        EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f);
        ASSERT_EQ(presentedBy(), 1u) << "pass " << passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sprite->getScaleX(), 2.0f) << "the last step was drawn";
    // The pass that ended the action has already presented the final scale, so nothing is left to
    // draw.
    EXPECT_EQ(presentedBy(), 0u);
    EXPECT_GT(director->secondsUntilNextFrame(), 0.0f);
}

// An action that starts after the loop slept starts from its first frame;
// a timer gets all the time that passed.
TEST_F(RedrawHeadlessTest, AfterAnIdleStretchTimersCatchUpAndNewActionsStartFromTheirFirstFrame) {
    buildScene();
    int fired = 0;
    // With a repeat count of 0 the timer fires once, even though the 300 ms sleep spans six of its
    // intervals.
    director->getScheduler()->schedule([&](float) { ++fired; }, this, 0.05f, 0, 0.0f, false, "after idle");
    frame();  // starts the timer's clock
    // Well past both the timer and the whole action below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Started after the sleep on purpose: if the action were charged the 0.3 s that passed, it
    // would finish at once with a scale of 3.
    sprite->runAction(ScaleTo::create(0.25f, 3.0f, 3.0f));
    frame();
    EXPECT_EQ(fired, 1);
    // At most one frame interval of a 0.25 s scale from 1 to 3.
    EXPECT_GT(sprite->getScaleX(), 1.0f);
    // The scale grows by 2 over 0.25 s. With a frame interval of 1/60 s, the limit is 1 + 2 *
    // 0.0667, about 1.133, plus a little for rounding.
    EXPECT_LE(sprite->getScaleX(), 1.0f + 2.0f * director->getFrameInterval() / 0.25f + 1e-4f);
}

TEST_F(RedrawHeadlessTest, TheLoopSleepsUntilTheNextTimerOrForeverWhenNothingIsDue) {
    buildScene();
    Scheduler* scheduler = director->getScheduler();
    EXPECT_TRUE(std::isinf(director->secondsUntilNextFrame()));

    // Only its address matters, as the key under which the timer is paused, resumed and removed.
    int target = 0;
    scheduler->schedule([](float) {}, &target, 0.5f, false, "poll");
    EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f) << "a new timer starts its clock at the next tick";
    frame();
    const float untilTimer = director->secondsUntilNextFrame();
    EXPECT_GT(untilTimer, 0.0f);
    EXPECT_LE(untilTimer, 0.5f);
    scheduler->pauseTarget(&target);
    EXPECT_TRUE(std::isinf(director->secondsUntilNextFrame())) << "a paused timer";
    scheduler->resumeTarget(&target);
    // No pass ran between pausing and resuming, so the time left must be exactly the same.
    EXPECT_EQ(director->secondsUntilNextFrame(), untilTimer);

    // A per-frame update keeps the frame pace, whether or not it draws.
    sprite->scheduleFrameUpdate();
    EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f);
    // This pass also moves the poll timer's clock on, which is why the wait below may be shorter
    // than untilTimer.
    EXPECT_EQ(presentedBy(), 0u);
    sprite->unscheduleFrameUpdate();
    EXPECT_GT(director->secondsUntilNextFrame(), 0.0f);
    EXPECT_LE(director->secondsUntilNextFrame(), untilTimer) << "the timer's clock ran on";

    director->setNeedsDisplay();
    EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f);
    // Stopping outranks both the requested redraw and the pending timer: the wait becomes infinite
    // although both are still outstanding.
    director->stopFrames();
    EXPECT_TRUE(std::isinf(director->secondsUntilNextFrame())) << "minimised: only a restore brings frames";
    director->startFrames();
    EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f);
    // Uses up the redraw due after the restart; otherwise the wait would stay at 0 once the timer
    // is gone.
    frame();
    // The timer is keyed by a local variable's address, so it is removed before the test returns.
    scheduler->unscheduleAllForTarget(&target);
    EXPECT_TRUE(std::isinf(director->secondsUntilNextFrame()));
}

TEST_F(RedrawHeadlessTest, WorkQueuedByAnotherThreadWakesTheLoopAndRunsAtTheNextPass) {
    buildScene();
    Scheduler* scheduler = director->getScheduler();
    // Atomic because the wake-up is called on the worker's thread, as the count of 1 before any
    // further pass shows.
    std::atomic<int> wakeUps{0};
    scheduler->setMainThreadWakeUp([&] { ++wakeUps; });
    // The worker only queues the text change; the label itself is touched later, inside the main
    // thread's pass.
    std::thread worker([&] { scheduler->runOnMainThread([this] { label->setString("正在解压"); }); });
    // Joined before the wake-up is cleared, so the worker cannot be calling it while it is
    // replaced.
    worker.join();
    scheduler->setMainThreadWakeUp(nullptr);
    EXPECT_EQ(wakeUps.load(), 1);
    EXPECT_EQ(director->secondsUntilNextFrame(), 0.0f);
    // Queued work must run before the pass decides whether to draw; otherwise this pass would
    // present nothing and the new text would wait for another.
    EXPECT_EQ(presentedBy(), 1u) << "the work ran and its change was drawn in the same pass";
    EXPECT_EQ(label->getString(), "正在解压");
    EXPECT_TRUE(std::isinf(director->secondsUntilNextFrame()));
}

}  // namespace
