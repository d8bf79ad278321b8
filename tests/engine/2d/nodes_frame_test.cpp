// The node tree behind a headless view, drawn through the null device: scene
// rendering per camera, the default camera following the director's
// projection, and touches fed by the view reaching hit-testing listeners
// through the visiting camera.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/HeadlessGLView.h"
#include "engine/2d/ResolutionPolicy.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/Touch.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/NullDevice.h"
#include "tests/engine/2d/SceneFixture.h"

using engine::Camera;
using engine::Director;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using lornfell_test::RecordingNode;
using Kind = engine::backend::NullDeviceLog::Kind;

namespace {

// The window and the design area share this size, so the scale is 1 and window points differ from
// design points only in the direction of y.
constexpr float kWidth = 480.f;
constexpr float kHeight = 320.f;

// One view serves the whole suite, while SetUp() gives each test a new running scene. State on the
// view or the director therefore carries over from test to test unless it is reset.
class HeadlessScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        view = engine::HeadlessGLView::create("nodes", kWidth, kHeight);
        ASSERT_NE(view, nullptr);
        // The static pointer outlives the release pool's reference, so it needs one of its own;
        // TearDownTestSuite() gives it back.
        view->retain();
        Director* director = Director::instance();
        director->setGLView(view);
        view->setDesignSize(kWidth, kHeight, engine::ScalePolicy::Contain);
    }

    static void TearDownTestSuite() {
        // The view is null if its creation failed, and then there is no director set-up to undo.
        if (!view) return;
        Director* director = Director::instance();
        // end() only asks for the shutdown and the next frame carries it out, so the view must not
        // be released before that frame.
        director->end();
        director->runFrame();  // purges and destroys the director, ends the view
        view->release();
        view = nullptr;
        lornfell_test::drainReleasePool();
    }

    void SetUp() override {
        // Stops a test early when the suite's set-up failed, before the director is used without a
        // view.
        ASSERT_NE(view, nullptr);
        director = Director::instance();
        // The director lives on between tests, so the projection is set again instead of relying
        // on what the last test left.
        director->setProjection(Director::Projection::ThreeD);
        scene = engine::Scene::create();
        director->startWithScene(scene);
        // Drawing one frame here means tests start with their scene already running, which the
        // assertion below confirms. It also means logs and counters are not empty when a test
        // begins.
        director->drawFrame();
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    void TearDown() override { lornfell_test::drainReleasePool(); }

    static engine::HeadlessGLView* view;
    Director* director = nullptr;
    engine::Scene* scene = nullptr;
};

engine::HeadlessGLView* HeadlessScene::view = nullptr;

TEST_F(HeadlessScene, DefaultCameraFollowsTheProjection) {
    EXPECT_EQ(scene->getContentSize(), Size(kWidth, kHeight));
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(camera->getType(), Camera::Type::Perspective);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), kWidth / kHeight);
    // In perspective the camera stands at the eye distance from the z = 0 plane; in the
    // orthographic case below it sits at the origin and its zoom equals the view size.
    EXPECT_FLOAT_EQ(camera->getPositionZ(), director->getEyeDistance());

    // The same camera object is changed in place, so the pointer taken above stays valid across
    // projections.
    director->setProjection(Director::Projection::TwoD);
    EXPECT_EQ(camera->getType(), Camera::Type::Orthographic);
    EXPECT_EQ(camera->getZoomX(), kWidth);
    EXPECT_EQ(camera->getZoomY(), kHeight);
    EXPECT_EQ(camera->getPosition3D(), Vec3(0.f, 0.f, 0.f));

    // Either way the design point at the view centre lies at the centre of the z = 0 plane.
    for (auto projection : {Director::Projection::TwoD, Director::Projection::ThreeD}) {
        director->setProjection(projection);
        // The centre lies on the camera's axis, so the depth of 0.5 has no effect on x and y and
        // one expectation fits both projections.
        Vec3 centre = camera->unproject(Vec3(kWidth / 2.f, kHeight / 2.f, 0.5f));
        EXPECT_NEAR(centre.x, kWidth / 2.f, 1e-2f);
        EXPECT_NEAR(centre.y, kHeight / 2.f, 1e-2f);
    }
}

TEST_F(HeadlessScene, EachVisibleCameraDrawsTheNodesItsFlagShares) {
    RecordingNode* both = RecordingNode::create("both", nullptr);
    RecordingNode* second = RecordingNode::create("second", nullptr);
    // A node is drawn by a camera whose flag shares a bit with its mask. The default camera sees
    // this one but not the node with mask 2 alone.
    both->setCameraMask(1 | 2, true);
    second->setCameraMask(2, true);
    scene->addChild(both);
    scene->addChild(second);

    director->drawFrame();
    EXPECT_EQ(both->draws, 1);
    EXPECT_EQ(second->draws, 0);

    Camera* extra = Camera::createOrthographic(kWidth, kHeight, -1024.f, 1024.f);
    extra->setCameraFlag(2);
    extra->setDepth(1);
    scene->addChild(extra);
    director->drawFrame();
    // Two cameras now draw this node in one frame: 1 + 2 = 3. The other node shares a bit with the
    // new camera only and gets its first draw.
    EXPECT_EQ(both->draws, 3);
    EXPECT_EQ(second->draws, 1);
    // The visiting camera is set only while a camera is at work, so it must be null again after
    // the frame.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    extra->setVisible(false);
    director->drawFrame();
    // The hidden camera is skipped, so only the default camera adds a draw: 3 + 1 = 4.
    EXPECT_EQ(both->draws, 4);
    EXPECT_EQ(second->draws, 1);
}

TEST_F(HeadlessScene, ViewTouchesHitTestThroughTheVisitingCamera) {
    Node* button = Node::create();
    button->setContentSize(Size(50.f, 40.f));
    button->setPosition(100.f, 100.f);
    scene->addChild(button);

    std::vector<std::string> log;
    Vec3 hitPoint;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowing(true);
    // The lambdas capture locals by reference, so they may run only while this test is on the
    // stack.
    listener->onTouchBegan = [&](engine::Touch* touch, engine::Event*) {
        const Camera* camera = Camera::getVisitingCamera();
        EXPECT_EQ(camera, scene->getDefaultCamera());
        // The area starts at (0, 0) because it is in the button's own space, where the inverse
        // matrix brings the touch.
        Rect area(Vec2(), button->getContentSize());
        bool hit = Node::hitTestScreenPoint(touch->getLocation(), camera, button->worldToLocalMatrix(), area,
                                            &hitPoint);
        log.push_back(hit ? "hit" : "miss");
        // The result claims the touch or lets it go: after a miss, the listener gets no "ended"
        // call.
        return hit;
    };
    listener->onTouchEnded = [&](engine::Touch*, engine::Event*) { log.push_back("ended"); };
    director->getEventDispatcher()->addNodeListener(listener, button);

    // View coordinates grow downwards: design y 120 is window y 200.
    struct Case {
        float x, y;
        std::vector<std::string> expected;
    };
    // The button covers 100..150 x 100..140 in design space. Window y 181 is design y 320 - 181 =
    // 139, just inside, while 178 gives 142 and misses.
    const Case cases[] = {
        {120.f, 200.f, {"hit", "ended"}},
        {149.f, 181.f, {"hit", "ended"}},  // just inside the top-right corner
        {152.f, 200.f, {"miss"}},          // right of the node
        {120.f, 178.f, {"miss"}},          // above it
    };
    for (const Case& c : cases) {
        log.clear();
        const intptr_t ids[] = {0};
        view->feedTouchBegin(1, ids, &c.x, &c.y);
        view->feedTouchEnd(1, ids, &c.x, &c.y);
        EXPECT_EQ(log, c.expected) << c.x << "," << c.y;
    }

    const intptr_t ids[] = {0};
    const float x = 120.f, y = 200.f;
    view->feedTouchBegin(1, ids, &x, &y);
    // The hit point is in the button's space: design (120, 120) less its position (100, 100) is
    // (20, 20).
    EXPECT_NEAR(hitPoint.x, 20.f, 1e-2f);
    EXPECT_NEAR(hitPoint.y, 20.f, 1e-2f);
    // Ends the last touch, so that it does not stay down on the view shared with the other tests.
    view->feedTouchCancel(1, ids, &x, &y);
}

// One frame of the director: one swap, one frame on the device, the clear's
// pass in the director's clear colour first, then the scene's draw.
TEST_F(HeadlessScene, AFrameClearsDrawsTheSceneAndSwapsOnce) {
    // Green alone is set to 1, so checking the second component of the first pass is enough to
    // recognise this colour.
    director->setClearColor(engine::RgbaF(0.0f, 1.0f, 0.0f, 1.0f));
    engine::Sprite* speck = engine::Sprite::create();
    ASSERT_NE(speck, nullptr);
    speck->setTextureRegion(Rect(0.f, 0.f, 2.f, 2.f));
    speck->setPosition(20.f, 20.f);
    scene->addChild(speck);
    engine::backend::NullDeviceLog& log = *engine::backend::NullDevice::currentLog();
    // SetUp() has already drawn a frame, so the log is emptied just before the one to be counted.
    log.clear();
    // The swap count cannot be cleared here, so it is compared with its value before the frame.
    const unsigned swaps = view->getSwapCount();
    director->runFrame();

    EXPECT_EQ(view->getSwapCount(), swaps + 1);
    EXPECT_EQ(log.count(Kind::BeginFrame), 1u);
    EXPECT_EQ(log.count(Kind::EndFrame), 1u);
    const auto passes = log.of(Kind::BeginRenderPass);
    ASSERT_FALSE(passes.empty());
    EXPECT_TRUE(passes[0].clearColor);
    EXPECT_EQ(passes[0].clearColorValue[1], 1.0f);
    // A pass left open, or closed twice, would make these counts differ.
    EXPECT_EQ(log.count(Kind::BeginRenderPass), log.count(Kind::EndRenderPass));
    // The clear belongs to the pass and is not a draw, so the sprite's is the only one. Its quad
    // is two triangles, hence 6.
    ASSERT_EQ(log.draws().size(), 1u);
    EXPECT_EQ(log.draws()[0].count, 6u);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 6u);
}

}  // namespace
