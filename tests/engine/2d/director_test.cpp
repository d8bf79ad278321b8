// The director without a window: the frame's order and events, scene
// changes, delta times, pausing, the frame interval reaching the run loop,
// projections, matrix stacks, toGlPoint and the teardown after end().
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/Scene.h"
#include "engine/app/Application.h"
#include "engine/renderer/Renderer.h"

using namespace engine;

namespace {

// SetUp() subscribes to each name listed here. An event left out of the table never reaches the
// log, so the exact comparisons against takeEvents() would pass without noticing it.
const char* const kDirectorEvents[] = {
    "director_before_update",
    "director_after_update",
    "director_before_draw",
    "director_before_set_next_scene",
    "director_after_set_next_scene",
    "director_after_visit",
    "director_after_draw",
    "director_projection_changed",
    "director_reset",
};

// The run loop side of the frame interval; never runs.
class IdleApplication : public Application {
public:
    bool didFinishLaunching() override { return true; }
    void didEnterBackground() override {}
    void willEnterForeground() override {}
};

// Each test drives the director by hand, one runFrame() at a time, and compares the event names
// logged since the last look. The scenes are owned by the test as well as by the director, so
// their state and reference counts can still be read after the director is gone.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::instance();
        // A disabled dispatcher delivers nothing, so delivery is switched on before the test
        // relies on the log.
        director->getEventDispatcher()->setEnabled(true);
        for (const char* name : kDirectorEvents) {
            director->getEventDispatcher()->addCustomListener(name, [this](EventCustom* event) {
                events.push_back(event->getEventName());
                // The director member must still hold the pointer while director_reset is being
                // sent. That is why endDirector() clears it only after runFrame() has returned.
                EXPECT_EQ(event->getUserData(), director);
            });
        }
    }

    void TearDown() override {
        // A null director means that the test has already ended it. Fetching the instance again
        // here would only build a new one.
        if (director != nullptr) endDirector();
    }

    // end() only marks; the next runFrame purges and destroys the director.
    void endDirector() {
        director->end();
        director->runFrame();
        director = nullptr;
    }

    // Scenes held by the test outlive the frames' release pool clears.
    Scene* makeScene() {
        // Two references matter here: the one from create(), which the release pool gives up, and
        // the one from retain(), which the destructor gives back.
        Scene* scene = Scene::create();
        scene->retain();
        owned.push_back(scene);
        return scene;
    }

    // Hands over the log and leaves it empty, so each comparison covers only what happened since
    // the previous call.
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    // Runs after TearDown(), when the director has already let go of its scenes, so these releases
    // drop the last references.
    ~DirectorTest() override {
        for (Scene* scene : owned) scene->release();
    }

    // Declared first, so it is constructed before SetUp() fetches the director and destroyed only
    // after the destructor body has released the scenes.
    IdleApplication application;
    Director* director = nullptr;
    std::vector<std::string> events;
    // One retain per entry, balanced in the destructor.
    std::vector<Scene*> owned;
};

}  // namespace

TEST_F(DirectorTest, FrameDispatchesItsEventsInOrder) {
    Scene* scene = makeScene();
    director->startWithScene(scene);
    // The waiting scene is reason enough to draw, without setNeedsDisplay(). The scene switch sits
    // between before_draw and after_visit, so the new scene is already visited in this same frame.
    director->runFrame();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                                "director_before_update", "director_after_update", "director_before_draw",
                                "director_before_set_next_scene", "director_after_set_next_scene",
                                "director_after_visit", "director_after_draw"}));
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_TRUE(scene->isRunning());

    director->runFrame();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"director_before_update", "director_after_update"}))
        << "nothing changed: the scene is not drawn";
    // The total counts drawn frames, not calls to runFrame(): two calls so far, one drawn. It
    // becomes 2 after setNeedsDisplay() and 3 after the paused frame below.
    EXPECT_EQ(director->getTotalFrames(), 1u);

    director->setNeedsDisplay();
    director->runFrame();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"director_before_update", "director_after_update",
                                                      "director_before_draw", "director_after_visit",
                                                      "director_after_draw"}));
    EXPECT_EQ(director->getTotalFrames(), 2u);

    // Pausing drops the two update events but not the drawing: a frame that is asked for still
    // goes through draw and visit.
    director->pause();
    director->setNeedsDisplay();
    director->runFrame();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"director_before_draw", "director_after_visit",
                                                      "director_after_draw"}))
        << "no update while paused";

    // Unlike pausing, stopping makes runFrame() do nothing at all. The total of 3 includes the
    // paused frame but not this one.
    director->stopFrames();
    director->runFrame();
    EXPECT_TRUE(takeEvents().empty()) << "no frame while stopped";
    EXPECT_EQ(director->getTotalFrames(), 3u);
}

TEST_F(DirectorTest, EndTearsDownAtTheNextFrameOnly) {
    Scene* scene = makeScene();
    director->startWithScene(scene);
    director->runFrame();
    takeEvents();

    director->end();
    // Only runFrame() acts on the mark left by end(). Calling drawFrame() directly goes past it
    // and counts as the second frame.
    director->drawFrame();  // the current frame still completes
    EXPECT_TRUE(scene->isRunning());
    EXPECT_EQ(director->getTotalFrames(), 2u);
    takeEvents();

    // This call purges instead of running a frame, so director_reset is the only event logged.
    director->runFrame();
    // The object is destroyed by now, so the pointer is cleared before anything else can use it.
    // The checks that follow read only the fixture's log and the retained scene.
    director = nullptr;
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"director_reset"});
    EXPECT_FALSE(scene->isRunning());
    EXPECT_EQ(scene->getReferenceCount(), 1u) << "only the test's own reference is left";

    // instance() builds a new director once the old one is destroyed, which the zero frame count
    // and the missing scene show.
    Director* fresh = Director::instance();
    EXPECT_EQ(fresh->getTotalFrames(), 0u);
    EXPECT_EQ(fresh->getRunningScene(), nullptr);
    // Handing the new director to the fixture lets TearDown() end it too, so the next test starts
    // from a fresh one.
    director = fresh;
}

TEST_F(DirectorTest, NextSceneReplacesTheRunningOne) {
    Scene* first = makeScene();
    Scene* second = makeScene();
    director->startWithScene(first);
    director->runFrame();
    // The second call only records the scene to come. The first one stays running until the next
    // frame makes the switch.
    director->startWithScene(second);
    EXPECT_EQ(director->getRunningScene(), first) << "the switch waits for the next frame";
    director->runFrame();
    EXPECT_EQ(director->getRunningScene(), second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());
    // One reference is the test's own and the other is the director's, so the replaced scene is
    // stopped but not yet given up.
    EXPECT_EQ(first->getReferenceCount(), 2u) << "still on the scene stack";
    // Ended here and not in TearDown(), so that the counts can be checked after the purge: each
    // falls to the test's own reference.
    endDirector();
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST_F(DirectorTest, DeltaIsZeroAfterEveryRestart) {
    director->startWithScene(makeScene());
    director->runFrame();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "first frame after startWithScene";

    // The pause gives the clock a measurable step, so a delta above zero does not depend on how
    // fast the machine is.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    director->runFrame();
    EXPECT_GT(director->getDeltaTime(), 0.0f);

    // Restarting the frames clears the delta even though the scene stays the same.
    director->startFrames();
    director->runFrame();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "first frame after startFrames";

    director->pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    director->runFrame();
    director->resume();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    // Time passes both before and after resume(), yet the next delta is zero. The time spent
    // paused is thrown away and does not reach the scene as one large step.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    director->runFrame();
    EXPECT_EQ(director->getDeltaTime(), 0.0f) << "first frame after resume";
}

TEST_F(DirectorTest, PauseKeepsTheFirstIntervalAndTellsTheRunLoop) {
    EXPECT_EQ(application.getFrameIntervalTicks(), 0);
    director->setFrameInterval(1.0f / 60);
    // Ticks are nanoseconds. The float nearest to 1/60 is about 0.0166666675, which gives 16666668
    // and not 16666667.
    EXPECT_EQ(application.getFrameIntervalTicks(), 16666668);

    director->pause();
    // The second pause must not save the interval again: it would store the paused 0.25 s over the
    // 1/60 s, and resume() would then restore the wrong value.
    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(director->getFrameInterval(), 0.25f);
    EXPECT_EQ(application.getFrameIntervalTicks(), 250000000);

    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(director->getFrameInterval(), 1.0f / 60);
    EXPECT_EQ(application.getFrameIntervalTicks(), 16666668);

    director->stopFrames();
    // While stopped, a new interval neither restarts the frames nor reaches the run loop, whose
    // ticks stay at the value from resume().
    director->setFrameInterval(0.5f);
    EXPECT_TRUE(director->isInvalid()) << "a stopped director stays stopped";
    EXPECT_EQ(application.getFrameIntervalTicks(), 16666668);
}

TEST_F(DirectorTest, MatrixStacks) {
    using Type = Director::MatrixStackType;
    const Mat4 translation = Mat4::createTranslation(1, 2, 3);
    const Mat4 scale = Mat4::createScale(2, 2, 2);
    for (Type type : {Type::ModelView, Type::Projection, Type::Texture}) {
        EXPECT_EQ(director->getMatrix(type), Mat4::IDENTITY);
        director->loadMatrix(type, translation);
        director->pushMatrix(type);
        EXPECT_EQ(director->getMatrix(type), translation) << "push copies the top";
        // Loading replaces only the top entry. The translation underneath is untouched, so the pop
        // brings it back.
        director->loadMatrix(type, scale);
        EXPECT_EQ(director->getMatrix(type), scale);
        director->popMatrix(type);
        EXPECT_EQ(director->getMatrix(type), translation);
        // Puts the stack back to identity, because the checks further down expect the projection
        // and texture stacks to be unchanged.
        director->loadIdentityMatrix(type);
    }

    director->loadMatrix(Type::ModelView, translation);
    const Type unknown = static_cast<Type>(7);
    EXPECT_EQ(director->getMatrix(unknown), translation) << "unknown types read the model-view stack";
    // Reading falls back to the model-view stack, but loading does not: had this written there,
    // the check below would find the scale in place of the translation.
    director->loadMatrix(unknown, scale);
    director->pushMatrix(unknown);
    director->popMatrix(unknown);
    EXPECT_EQ(director->getMatrix(Type::ModelView), translation);
    EXPECT_EQ(director->getMatrix(Type::Projection), Mat4::IDENTITY);
    EXPECT_EQ(director->getMatrix(Type::Texture), Mat4::IDENTITY);

    // The stack holds one matrix here, since every push above was popped. The first pop empties it
    // and the second one finds nothing to remove, which must do no harm.
    director->popMatrix(Type::Texture);
    director->popMatrix(Type::Texture);
    EXPECT_EQ(director->getMatrix(Type::Texture), Mat4::IDENTITY) << "an emptied stack reads as identity";
}

TEST_F(DirectorTest, ProjectionNeedsAWindowSize) {
    using Type = Director::MatrixStackType;
    // A matrix that no projection would produce, so any write to either stack shows up in the
    // comparisons.
    const Mat4 marker = Mat4::createTranslation(5, 6, 7);
    director->loadMatrix(Type::Projection, marker);
    director->loadMatrix(Type::ModelView, marker);
    // Without a window size the whole call is ignored: no matrix is loaded, no event is sent, and
    // the projection stays ThreeD.
    director->setProjection(Director::Projection::TwoD);
    EXPECT_EQ(director->getMatrix(Type::Projection), marker);
    EXPECT_EQ(director->getMatrix(Type::ModelView), marker);
    EXPECT_EQ(director->getProjection(), Director::Projection::ThreeD);
    EXPECT_TRUE(takeEvents().empty());

    // A view laying out its 480 x 320 design area applies the projection.
    director->onViewDesignSizeChanged(Size(480, 320));
    EXPECT_EQ(director->getWindowSize(), Size(480, 320));
    // The value equals 160 / tan(30°): from that distance a vertical view of 60 degrees spans
    // exactly the 320 units of height.
    EXPECT_NEAR(director->getEyeDistance(), 277.12813f, 1e-3);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"director_projection_changed"});
    EXPECT_EQ(director->getMatrix(Type::ModelView), Mat4::IDENTITY);
    // The perspective eye looks at the centre of the design area.
    Vec4 centre = director->getMatrix(Type::Projection) * Vec4(240, 160, 0, 1);
    // Dividing by w gives normalised device coordinates, which run from -1 to 1, so zero is the
    // middle of the screen.
    EXPECT_NEAR(centre.x / centre.w, 0.0f, 1e-5);
    EXPECT_NEAR(centre.y / centre.w, 0.0f, 1e-5);

    director->setProjection(Director::Projection::TwoD);
    EXPECT_EQ(director->getMatrix(Type::Projection),
              Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1024, 1024));
    EXPECT_EQ(director->getProjection(), Director::Projection::TwoD);

    director->loadMatrix(Type::Projection, marker);
    // A custom projection leaves the loaded matrix alone but is still announced. It accounts for
    // the second of the two events expected below, TwoD for the first.
    director->setProjection(Director::Projection::Custom);
    EXPECT_EQ(director->getMatrix(Type::Projection), marker) << "custom loads nothing";
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{"director_projection_changed", "director_projection_changed"}));
}

TEST_F(DirectorTest, ToGlPointFlipsWindowPointsIntoTheScene) {
    director->onViewDesignSizeChanged(Size(480, 320));
    // Both projections must give the same scene point, although their matrices differ.
    for (Director::Projection projection : {Director::Projection::ThreeD, Director::Projection::TwoD}) {
        director->setProjection(projection);
        struct Case {
            Vec2 window;
            Vec2 scene;
        };
        // Only y changes, to 320 - y: the window point (100, 20) becomes the scene point (100,
        // 300).
        const Case cases[] = {
            {{0, 0}, {0, 320}}, {{240, 160}, {240, 160}}, {{480, 320}, {480, 0}}, {{100, 20}, {100, 300}}};
        for (const Case& c : cases) {
            Vec2 point = director->toGlPoint(c.window);
            EXPECT_NEAR(point.x, c.scene.x, 1e-2) << static_cast<int>(projection);
            EXPECT_NEAR(point.y, c.scene.y, 1e-2) << static_cast<int>(projection);
        }
    }
}

TEST_F(DirectorTest, SizesWithoutAView) {
    EXPECT_EQ(director->getGLView(), nullptr);
    EXPECT_EQ(director->getVisibleSize(), Size::ZERO);
    EXPECT_EQ(director->getVisibleOrigin(), Vec2::ZERO);
    EXPECT_NE(director->getTextureCache(), nullptr) << "made by init, before any view";
    director->onViewDesignSizeChanged(Size(480, 320));
    director->setContentScale(2.0f);
    // The size in pixels is the design size times the content scale: 480 x 320 at 2 gives 960 x
    // 640.
    EXPECT_EQ(director->getWindowSizeInPixels(), Size(960, 640));
}

namespace {

// Only the running scene's default camera culls: nodes far outside its
// visible area are skipped, every other pass (another camera, no camera)
// sees everything.
TEST_F(DirectorTest, OnlyTheRunningScenesDefaultCameraCullsNodes) {
    // A 480 x 320 window in points; without a view the visible area is the
    // empty rectangle at the origin, so only a node around it is visible.
    director->onViewDesignSizeChanged(Size(480, 320));
    Scene* scene = Scene::create();
    director->startWithScene(scene);
    director->runFrame();
    // The checks below depend on this scene being the running one, so the test stops here if it is
    // not.
    ASSERT_EQ(director->getRunningScene(), scene);
    Renderer* renderer = director->getRenderer();

    Mat4 far;
    // Elements 12 and 13 hold the x and y translation, which puts the node 5000 points away on
    // both axes.
    far.m[12] = 5000.0f;
    far.m[13] = 5000.0f;
    const Size size(10, 10);

    Camera::setVisitingCamera(nullptr);
    EXPECT_TRUE(renderer->checkVisibility(far, size)) << "no pass running";

    Camera* other = Camera::createOrthographic(480, 320, -1024, 1024);
    Camera::setVisitingCamera(other);
    EXPECT_TRUE(renderer->checkVisibility(far, size)) << "a camera of its own";

    Camera::setVisitingCamera(scene->getDefaultCamera());
    EXPECT_FALSE(renderer->checkVisibility(far, size));
    Mat4 centred;  // the node's centre on the visible area's corner
    // The 10 x 10 node spans 0 to 10 before the translation. Moving it by -5 puts its centre at 5
    // - 5 = 0, the origin, where the empty visible area lies.
    centred.m[12] = -5.0f;
    centred.m[13] = -5.0f;
    EXPECT_TRUE(renderer->checkVisibility(centred, size)) << "reaching the visible area";
    // The visiting camera is set through a static call and would outlast this test, leaving a
    // pointer to the camera of a scene that TearDown() is about to give up.
    Camera::setVisitingCamera(nullptr);
}

}  // namespace
