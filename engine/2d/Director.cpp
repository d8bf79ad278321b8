/*
 * Runs the engine's frames and owns the services they use. The run loop calls runFrame, which
 * hands over to runPass: measure the time, poll input, tick the scheduler, then render if the
 * picture may have changed. Starting a scene only sets nextScene_; render does the switch.
 * needsDisplay_, nextScene_, invalid_ and paused_ together decide whether a pass draws and how
 * long the run loop may sleep. end() just raises a flag, and the next runFrame purges scenes and
 * caches while the view is still attached, closes the view and drops the director's own reference.
 */
#include "engine/2d/Director.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/2d/ActionManager.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/FontAtlasRegistry.h"
#include "engine/2d/FontFreeType.h"
#include "engine/2d/GLView.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/ApplicationProtocol.h"
#include "engine/base/MainThreadScheduler.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vec4.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FramePacing.h"
#include "engine/renderer/Configuration.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ShaderCache.h"

namespace engine {

// Listeners are matched by this text, since an event's name is the ID it is dispatched under;
// changing a string cuts off whoever registered with the old one.
const char* const Director::EVENT_BEFORE_SET_NEXT_SCENE = "director_before_set_next_scene";
const char* const Director::EVENT_AFTER_SET_NEXT_SCENE = "director_after_set_next_scene";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_BEFORE_DRAW = "director_before_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_RESET = "director_reset";

namespace {

// The only owner of this pointer is the director itself: instance() sets
// it, the destructor clears it.
Director* sharedDirector = nullptr;

// Only reserved up front; the stack grows past 15 if more scenes are pushed.
constexpr int kSceneStackCapacity = 15;
constexpr unsigned kClearAll = Renderer::CLEAR_COLOR | Renderer::CLEAR_DEPTH | Renderer::CLEAR_STENCIL;
constexpr float kClearGlobalOrder = -10000.0f;

int64_t steadyNanos() {
    return counterToNanoseconds(performanceCounter(), performanceFrequency());
}

// The caller owns the new event's reference. Each event is built once in init and dispatched
// repeatedly until the destructor releases it.
EventCustom* makeEvent(const char* name, Director* director) {
    EventCustom* event = new EventCustom(name);
    event->setUserData(director);
    return event;
}

}  // namespace

Director* Director::instance() {
    // The pointer is stored before init runs, so a call to instance() from inside init gets this
    // object instead of building another. If the allocation fails the result is null and the next
    // call tries again.
    if (sharedDirector == nullptr) {
        sharedDirector = new (std::nothrow) Director();
        if (sharedDirector != nullptr) sharedDirector->init();
    }
    return sharedDirector;
}

Director::Director() = default;

Director::~Director() {
    // Withdrawn first, and only if it still names this director's scheduler, so the global pointer
    // never outlasts the object.
    if (mainThreadScheduler() == scheduler_) setMainThreadScheduler(nullptr);
    safeRelease(runningScene_);
    // The scheduler goes before the action manager because its per-frame callback from init holds
    // the action manager as a bare pointer.
    safeRelease(scheduler_);
    safeRelease(actionManager_);
    // Walks the members' addresses, not their values, so that safeRelease works on the members
    // themselves.
    for (EventCustom** event : {&eventBeforeSetNextScene_, &eventAfterSetNextScene_, &eventAfterDraw_,
                                &eventBeforeDraw_, &eventAfterVisit_, &eventBeforeUpdate_, &eventAfterUpdate_,
                                &eventProjectionChanged_, &eventReset_}) {
        safeRelease(*event);
    }
    safeRelease(textureCache_);
    delete renderer_;
    renderer_ = nullptr;
    // The last GL objects of the engine go with the director, while the
    // view's context still exists (the run loop holds the view until after).
    backend::Device::destroyInstance();
    safeRelease(eventDispatcher_);
    Configuration::destroyInstance();
    // Cleared last: until here instance() still finds this object, so a call made during the
    // teardown does not build a second director.
    if (sharedDirector == this) sharedDirector = nullptr;
}

void Director::readSettings() {
    // No setting is ever stored, so each takes the default given here; the
    // store is still asked so that a deployment could supply them.
    Configuration* configuration = Configuration::instance();
    // The setting is a rate and the field a duration: 60 gives 1/60, about 0.0167 s.
    frameInterval_ = previousFrameInterval_ = 1.0f / configuration->lookup("engine.fps", Value(60)).asFloat();
    statsVisible_ = configuration->lookup("engine.display_fps", Value(false)).asBool();

    // An unrecognised name matches no branch and leaves projection_ at its member default, ThreeD.
    // No matrices are built here, as there is no window size yet; setGLView does that.
    const std::string projection = configuration->lookup("engine.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        projection_ = Projection::ThreeD;
    else if (projection == "2d")
        projection_ = Projection::TwoD;
    else if (projection == "custom")
        projection_ = Projection::Custom;

    const std::string pixelFormat =
        configuration->lookup("engine.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888")
        Texture2D::setDefaultPixelFormat(backend::PixelFormat::RGBA8888);
    else if (pixelFormat == "rgba4444")
        Texture2D::setDefaultPixelFormat(backend::PixelFormat::RGBA4444);
    else if (pixelFormat == "rgba5551")
        Texture2D::setDefaultPixelFormat(backend::PixelFormat::RGB5A1);

    Image::setPVRImagesHavePremultipliedAlpha(
        configuration->lookup("engine.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

// The scheduler must exist before the texture cache, which is built on it. The renderer is only
// constructed here; its own init waits in setGLView for a view with a ready context.
bool Director::init() {
    readSettings();

    sceneStack_.reserve(kSceneStackCapacity);
    lastUpdateNanos_ = steadyNanos();

    scheduler_ = new Scheduler();
    setMainThreadScheduler(scheduler_);
    actionManager_ = new ActionManager();
    ActionManager* actions = actionManager_;
    // The action manager runs as an ordinary per-frame update registered under its own address,
    // which stays until purge unschedules everything.
    scheduler_->scheduleFrameUpdate([actions](float delta) { actions->update(delta); }, actionManager_,
                                    Scheduler::SystemPriority, false);

    eventDispatcher_ = new EventDispatcher();
    eventBeforeSetNextScene_ = makeEvent(EVENT_BEFORE_SET_NEXT_SCENE, this);
    eventAfterSetNextScene_ = makeEvent(EVENT_AFTER_SET_NEXT_SCENE, this);
    eventAfterDraw_ = makeEvent(EVENT_AFTER_DRAW, this);
    eventBeforeDraw_ = makeEvent(EVENT_BEFORE_DRAW, this);
    eventAfterVisit_ = makeEvent(EVENT_AFTER_VISIT, this);
    eventBeforeUpdate_ = makeEvent(EVENT_BEFORE_UPDATE, this);
    eventAfterUpdate_ = makeEvent(EVENT_AFTER_UPDATE, this);
    eventProjectionChanged_ = makeEvent(EVENT_PROJECTION_CHANGED, this);
    eventReset_ = makeEvent(EVENT_RESET, this);

    textureCache_ = new TextureCache(scheduler_);
    resetMatrixStacks();
    renderer_ = new Renderer();
    return true;
}

void Director::dispatch(EventCustom* event) {
    if (eventDispatcher_ != nullptr) eventDispatcher_->dispatchEvent(event);
}

void Director::setGLView(GLView* view) {
    // Past this test the release and the retain below always concern two different views.
    if (view == glView_) return;
    // The view's context is current: the GPU's identity and limits can be read.
    if (view != nullptr && view->isContextReady()) Configuration::instance()->collectGpuInfo();
    if (glView_ != nullptr) glView_->release();
    glView_ = view;
    if (glView_ != nullptr) glView_->retain();
    // Must be set before setProjection below, which builds its matrices from windowSize_ and
    // returns early when it is zero.
    windowSize_ = glView_ != nullptr ? glView_->getDesignSize() : Size::ZERO;
    statsLabelsNeedRebuild_ = true;
    needsDisplay_ = true;
    if (glView_ != nullptr) {
        renderer_->setDepthTest(false);
        renderer_->setDepthCompareFunction(backend::CompareFunction::LessEqual);
        setProjection(projection_);
        if (glView_->isContextReady()) renderer_->init();
    }
    if (eventDispatcher_ != nullptr) eventDispatcher_->setEnabled(true);
}

// Stopping and starting passes the new interval to the application; as a side effect it forces a
// redraw and makes the next delta zero. With frames already stopped the value is only stored, and
// the next startFrames hands it on.
void Director::setFrameInterval(float seconds, int reason) {
    frameInterval_ = seconds;
    if (!invalid_) {
        stopFrames();
        startFrames(reason);
    }
}

void Director::startFrames(int /*reason*/) {
    // Time spent stopped must not reach the scheduler: the clock is read afresh here, and
    // nextDeltaIsZero_ below makes the first pass report 0 seconds.
    lastUpdateNanos_ = steadyNanos();
    invalid_ = false;
    // Frames start again (a window restored from minimised): whatever the
    // window shows now is stale.
    needsDisplay_ = true;
    mainThreadId_ = std::this_thread::get_id();
    if (ApplicationProtocol* application = ApplicationProtocol::current())
        application->setFrameInterval(frameInterval_);
    nextDeltaIsZero_ = true;
}

// runFrame then skips its pass, but a pending end() is still carried out because that flag is
// tested first.
void Director::stopFrames() {
    invalid_ = true;
}

void Director::pause() {
    if (paused_) return;
    previousFrameInterval_ = frameInterval_;
    // Four frames a second while paused. runPass still polls input and draws when something is
    // dirty, but leaves the scheduler alone, so timers and actions stand still.
    setFrameInterval(0.25f);
    paused_ = true;
}

void Director::resume() {
    if (!paused_) return;
    // With frames running this already forces a redraw and a zero delta; the lines below give the
    // same result when they are stopped.
    setFrameInterval(previousFrameInterval_);
    paused_ = false;
    needsDisplay_ = true;
    deltaTime_ = 0.0f;
    nextDeltaIsZero_ = true;
}

// The scene must not be null. The stack's reference keeps it alive, as nextScene_ does not retain.
// A second call before the next frame replaces nextScene_, while the earlier scene stays on the
// stack until purge.
void Director::startWithScene(Scene* scene) {
    sendCleanupToScene_ = false;
    sceneStack_.push_back(scene);
    scene->retain();
    nextScene_ = scene;
    startFrames();
}

void Director::end() {
    purgeNextLoop_ = true;
}

void Director::runFrame() {
    if (purgeNextLoop_) {
        purgeNextLoop_ = false;
        purge();
        if (glView_ != nullptr) {
            // end() gives up the reference setGLView took.
            GLView* view = glView_;
            // Detached before end(), so code run by the closing view finds no view on the
            // director.
            glView_ = nullptr;
            view->end();
        }
        // May destroy this object, so nothing after it may touch a member.
        release();
        return;
    }
    if (!invalid_) {
        // The flags are read before the pass, and runPass reads them again after the updates, so a
        // change made by a callback is drawn in the same pass.
        runPass(needsDisplay_ || nextScene_ != nullptr);
        ReleasePoolStack::instance()->getCurrentPool()->clear();
    }
}

void Director::drawFrame() {
    runPass(true);
}

void Director::markSceneDirty() {
    if (sharedDirector != nullptr) sharedDirector->needsDisplay_ = true;
}

// The order of the tests is the rule. end() wins over stopped frames, so a minimised window can
// still be closed, and a pending redraw wins over pause, so a paused director still shows its last
// change.
float Director::secondsUntilNextFrame() const {
    constexpr float kNever = std::numeric_limits<float>::infinity();
    if (purgeNextLoop_) return 0.0f;
    // Only a restore (an event) starts frames again.
    if (invalid_) return kNever;
    if (needsDisplay_ || nextScene_ != nullptr) return 0.0f;
    if (paused_) return kNever;
    // The action manager's own update is registered permanently, so it is handed to
    // hasActiveFrameUpdates by itself and its work is judged by hasRunningActions; an idle one
    // must not keep the loop awake.
    if (scheduler_->hasMainThreadWork() || actionManager_->hasRunningActions() ||
        scheduler_->hasActiveFrameUpdates(actionManager_)) {
        return 0.0f;
    }
    return scheduler_->secondsUntilNextTimer();
}

// lastUpdateNanos_ moves on in both branches, so time dropped by a zero delta is not added to the
// following one. The final max turns a negative difference into 0.
void Director::updateDeltaTime() {
    int64_t now = steadyNanos();
    if (nextDeltaIsZero_) {
        deltaTime_ = 0.0f;
        nextDeltaIsZero_ = false;
    } else {
        deltaTime_ = frameDeltaSeconds(lastUpdateNanos_, now);
    }
    lastUpdateNanos_ = now;
    deltaTime_ = std::max(deltaTime_, 0.0f);
}

void Director::runPass(bool draw) {
    updateDeltaTime();
    if (glView_ != nullptr) glView_->pollEvents();

    if (!paused_) {
        dispatch(eventBeforeUpdate_);
        // Timers get all the time that passed; something that started while
        // the run loop slept gets what a frame would have given it.
        const float updateDelta = updatesContinuous_ ? deltaTime_ : std::min(deltaTime_, frameInterval_);
        // After a sleep of 2 s with nothing per-frame active, at 1/60 s a frame, timers get 2 s
        // and updates about 0.0167 s. If updates were already running, both get the full delta.
        scheduler_->tick(deltaTime_, updateDelta);
        dispatch(eventAfterUpdate_);
        updatesContinuous_ =
            actionManager_->hasRunningActions() || scheduler_->hasActiveFrameUpdates(actionManager_);
    }

    // Input and updates may have changed the picture.
    if (draw || needsDisplay_ || nextScene_ != nullptr) render();
}

void Director::render() {
    renderer_->beginFrame();
    renderer_->clear(kClearAll, clearColor_, 1.0f, 0, kClearGlobalOrder);
    dispatch(eventBeforeDraw_);

    if (nextScene_ != nullptr) {
        dispatch(eventBeforeSetNextScene_);
        setNextScene();
        dispatch(eventAfterSetNextScene_);
    }

    // Works on a copy of the top matrix, so whatever the scene loads there is dropped by the
    // matching pop below.
    pushMatrix(MatrixStackType::ModelView);
    if (runningScene_ != nullptr) {
        renderer_->setDrawnBatches(0);
        renderer_->setDrawnVertices(0);
        if (glView_ != nullptr) runningScene_->render(renderer_, Mat4::IDENTITY, nullptr);
        dispatch(eventAfterVisit_);
    }

    frameRate_ = 1.0f / deltaTime_;
    renderer_->render();
    dispatch(eventAfterDraw_);
    popMatrix(MatrixStackType::ModelView);
    // What changed up to here is in this frame; a view that still needs a
    // frame (a window not yet on screen) asks again from its swap.
    needsDisplay_ = false;
    ++totalFrames_;
    if (glView_ != nullptr) glView_->swapBuffers();
    renderer_->endFrame();
}

void Director::setNextScene() {
    // No transition scenes exist in this engine, so the old scene always
    // exits and the new one always enters.
    if (runningScene_ != nullptr) {
        runningScene_->onExitStarting();
        runningScene_->onExit();
        if (sendCleanupToScene_) runningScene_->cleanup();
        // Drops only the reference taken when the scene became the running one; the scene stack
        // holds another until purge.
        runningScene_->release();
    }
    runningScene_ = nextScene_;
    runningScene_->retain();
    // Cleared before onEnter, so a scene that starts another one while entering queues it for the
    // next frame instead of having the request wiped.
    nextScene_ = nullptr;
    runningScene_->onEnter();
    runningScene_->onEnterFinished();
}

// The scene exits while dispatcher and scheduler still work, then the reset event goes out while
// there are listeners to hear it, and only then are both emptied.
void Director::purge() {
    if (runningScene_ != nullptr) {
        runningScene_->onExit();
        runningScene_->cleanup();
        runningScene_->release();
    }
    runningScene_ = nullptr;
    nextScene_ = nullptr;

    dispatch(eventReset_);
    scheduler_->unscheduleAll();
    if (eventDispatcher_ != nullptr) eventDispatcher_->removeAllListeners();

    while (!sceneStack_.empty()) {
        Scene* scene = sceneStack_.back();
        sceneStack_.pop_back();
        scene->release();
    }
    invalid_ = true;

    // Shared caches, in this order: font atlases, the FreeType library, sprite
    // frames, the shader programs; each is made afresh by its next use. The
    // engine has no bitmap-font or animation caches. The file-system service
    // keeps its search paths for the process.
    FontAtlasRegistry::purge(eventDispatcher_);
    FontFreeType::shutdownFreeType();
    SpriteFrameCache::destroyInstance();
    backend::ProgramCache::destroyInstance();
    backend::ShaderCache::destroyInstance();
    resetMatrixStacks();
    if (textureCache_ != nullptr) {
        textureCache_->stopLoader();
        safeRelease(textureCache_);
    }
}

void Director::setContentScale(float scale) {
    if (scale != contentScale_) {
        contentScale_ = scale;
        Texture2D::setContentScaleFactor(scale);
        statsLabelsNeedRebuild_ = true;
        needsDisplay_ = true;
    }
}

void Director::setClearColor(const RgbaF& color) {
    clearColor_ = color;
    needsDisplay_ = true;
}

Size Director::getWindowSize() const {
    return windowSize_;
}

Size Director::getWindowSizeInPixels() const {
    // A 480 by 320 window at scale 2 gives 960 by 640.
    return windowSize_ * contentScale_;
}

Size Director::getVisibleSize() const {
    return glView_ != nullptr ? glView_->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const {
    return glView_ != nullptr ? glView_->getVisibleOrigin() : Vec2::ZERO;
}

// The distance from which a 60 degree field of view spans exactly the window height at z = 0: half
// the height over tan 30 equals height / 1.1547. A height of 640 gives about 554.26.
float Director::getEyeDistance() const {
    return windowSize_.height / 1.1547005f;
}

void Director::onViewDesignSizeChanged(const Size& designSize) {
    windowSize_ = designSize;
    statsLabelsNeedRebuild_ = true;
    needsDisplay_ = true;
    setProjection(projection_);
}

void Director::setProjection(Projection projection) {
    float w = windowSize_.width;
    float h = windowSize_.height;
    // Also keeps w / h below from dividing by zero.
    if (w == 0.0f || h == 0.0f) return;
    setViewport();

    switch (projection) {
        case Projection::TwoD:
            loadMatrix(MatrixStackType::Projection,
                       Mat4::createOrthographicOffCenter(0, w, 0, h, -1024, 1024));
            loadIdentityMatrix(MatrixStackType::ModelView);
            break;
        case Projection::ThreeD: {
            float z = getEyeDistance();
            // The far plane lies h / 2 behind the scene plane: for a height of 640, z is about
            // 554.26 and the far distance about 874.26, so content pushed back by less than 320
            // stays in range.
            Mat4 perspective = Mat4::createPerspective(60, w / h, 10, z + h / 2);
            Mat4 lookAt = Mat4::createLookAt(Vec3(w / 2, h / 2, z), Vec3(w / 2, h / 2, 0), Vec3(0, 1, 0));
            loadMatrix(MatrixStackType::Projection, perspective * lookAt);
            loadIdentityMatrix(MatrixStackType::ModelView);
            break;
        }
        // Both matrices stay as they are; a listener of the event dispatched below can load its
        // own.
        case Projection::Custom:
            break;
    }
    projection_ = projection;
    needsDisplay_ = true;
    dispatch(eventProjectionChanged_);
}

void Director::setViewport() {
    if (glView_ != nullptr) glView_->setViewportPoints(0, 0, windowSize_.width, windowSize_.height);
}

std::vector<Mat4>* Director::stackFor(MatrixStackType type) {
    switch (type) {
        case MatrixStackType::ModelView:
            return &modelViewStack_;
        case MatrixStackType::Projection:
            return &projectionStack_;
        case MatrixStackType::Texture:
            return &textureStack_;
    }
    // Reached only by a value cast from outside the enum; callers treat null as nothing to do.
    return nullptr;
}

void Director::resetMatrixStacks() {
    modelViewStack_.clear();
    projectionStack_.clear();
    textureStack_.clear();
    modelViewStack_.push_back(Mat4::IDENTITY);
    projectionStack_.push_back(Mat4::IDENTITY);
    textureStack_.push_back(Mat4::IDENTITY);
}

// A stack emptied by too many pops starts again from identity.
void Director::pushMatrix(MatrixStackType type) {
    if (std::vector<Mat4>* stack = stackFor(type)) {
        stack->push_back(stack->empty() ? Mat4::IDENTITY : stack->back());
    }
}

void Director::popMatrix(MatrixStackType type) {
    std::vector<Mat4>* stack = stackFor(type);
    if (stack != nullptr && !stack->empty()) stack->pop_back();
}

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix) {
    std::vector<Mat4>* stack = stackFor(type);
    if (stack == nullptr) return;
    if (stack->empty()) {
        stack->push_back(matrix);
    } else {
        stack->back() = matrix;
    }
}

void Director::loadIdentityMatrix(MatrixStackType type) {
    loadMatrix(type, Mat4::IDENTITY);
}

// The reference may point into the stack, so a later push, pop or load can change or invalidate
// it; copy the matrix to keep it.
const Mat4& Director::getMatrix(MatrixStackType type) const {
    const std::vector<Mat4>* stack = &modelViewStack_;
    if (type == MatrixStackType::Projection) stack = &projectionStack_;
    if (type == MatrixStackType::Texture) stack = &textureStack_;
    // Unbalanced pops can empty a stack; reading it then sees identity.
    return stack->empty() ? Mat4::IDENTITY : stack->back();
}

Vec2 Director::toGlPoint(const Vec2& point) const {
    Mat4 transform = getMatrix(MatrixStackType::Projection) * getMatrix(MatrixStackType::ModelView);
    // The scene origin's depth after projection; the point is carried back at this depth.
    float zClip = transform.m[14] / transform.m[15];
    Size design = glView_ != nullptr ? glView_->getDesignSize() : windowSize_;
    // Maps window points to the range -1 to 1 and flips y: with a design size of 800 by 600, (400,
    // 150) becomes (0, 0.5).
    Vec4 clip(2.0f * point.x / design.width - 1.0f, 1.0f - 2.0f * point.y / design.height, zClip, 1.0f);
    Vec4 result = transform.getInversed() * clip;
    return Vec2(result.x / result.w, result.y / result.w);
}

}  // namespace engine
