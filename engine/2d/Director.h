#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

class ActionManager;
class EventCustom;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// The frame driver. One process-wide instance, created on first use by
// instance() and destroyed by the frame after end() (runFrame purges, closes
// the view and releases the director itself). The director owns the
// scheduler, action manager, event dispatcher, texture cache and renderer;
// they live exactly as long as it does. Main thread only.
class Director : public Ref {
public:
    enum class Projection : int { TwoD = 0, ThreeD = 1, Custom = 2 };
    enum class MatrixStackType : int { ModelView = 0, Projection = 1, Texture = 2 };

    // Names of the director's custom events, each dispatched with the
    // director as user data.
    static const char* const EVENT_BEFORE_SET_NEXT_SCENE;  // "director_before_set_next_scene"
    static const char* const EVENT_AFTER_SET_NEXT_SCENE;   // "director_after_set_next_scene"
    static const char* const EVENT_AFTER_DRAW;             // "director_after_draw"
    static const char* const EVENT_BEFORE_DRAW;            // "director_before_draw"
    static const char* const EVENT_AFTER_VISIT;            // "director_after_visit"
    static const char* const EVENT_BEFORE_UPDATE;          // "director_before_update"
    static const char* const EVENT_AFTER_UPDATE;           // "director_after_update"
    static const char* const EVENT_PROJECTION_CHANGED;     // "director_projection_changed"
    static const char* const EVENT_RESET;                  // "director_reset"

    // Creates the director (and runs init) on first use.
    static Director* instance();

    ~Director() override;

    bool init();

    // Owned services.
    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
    Renderer* getRenderer() const { return renderer_; }
    // Null once the director was purged.
    TextureCache* getTextureCache() const { return textureCache_; }

    // The attached view is retained; attaching also sizes the window in
    // points from the view's design size and enables the event dispatcher.
    void setGLView(GLView* view);
    GLView* getGLView() const { return glView_; }

    // Frame pacing. The reason code is carried along but nothing acts on it.
    void setFrameInterval(float seconds) { setFrameInterval(seconds, 0); }
    virtual void setFrameInterval(float seconds, int reason);
    float getFrameInterval() const { return frameInterval_; }
    void startFrames() { startFrames(0); }
    virtual void startFrames(int reason);
    void stopFrames();
    // Frames stopped (minimised window, or purged).
    bool isInvalid() const { return invalid_; }
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

    // Pushes the scene on the scene stack (retained) and makes it the next
    // scene; it becomes the running scene during the next drawn frame.
    void startWithScene(Scene* scene);
    // Only marks the director; the next runFrame tears it down.
    void end();
    // Whether end() was called and the teardown has not run yet.
    bool isEnding() const { return purgeNextLoop_; }

    // Called by the run loop once per due frame: input, the scheduler (per-
    // frame updates, actions, timers, main-thread work), then the scene is
    // drawn and presented only when the picture may have changed since the
    // last frame drawn (needsDisplay, or a scene to switch to).
    void runFrame();
    // One frame that is always drawn, whatever changed.
    void drawFrame();

    // The scene-dirty flag. Anything that changes what the window shows
    // raises it: node and sprite/label/progress-timer state, running actions,
    // the view (exposed, restored, resized, rescaled), the projection and
    // the clear colour. Drawing a frame lowers it once the scene was
    // rendered, so changes made while the scene is being rendered (lazy
    // layout, a camera's per-frame set-up) count as drawn.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    // setNeedsDisplay on the live director; nothing without one (a node
    // that outlives the director changes no picture). Cheap enough for
    // every setter.
    static void markSceneDirty();

    // How long the run loop may sleep (waiting for input, or for a wake-up
    // from another thread) before the next runFrame has anything to do: 0
    // while a frame is to be drawn, actions run, a per-frame update is
    // active or main-thread work waits; else the seconds until the next
    // timer fires; infinity when only an event can bring work (nothing
    // scheduled, or frames stopped).
    float secondsUntilNextFrame() const;

    Scene* getRunningScene() const { return runningScene_; }
    // The scene that becomes the running one at the next frame, if any.
    Scene* getNextScene() const { return nextScene_; }
    float getDeltaTime() const { return deltaTime_; }
    unsigned getTotalFrames() const { return totalFrames_; }
    float getFrameRate() const { return frameRate_; }
    std::thread::id getMainThreadId() const { return mainThreadId_; }

    void setStatsVisible(bool visible) { statsVisible_ = visible; }
    bool isStatsVisible() const { return statsVisible_; }
    void setContentScale(float scale);
    float getContentScale() const { return contentScale_; }
    void setClearColor(const RgbaF& color);
    RgbaF getClearColor() const { return clearColor_; }

    // Window size in points (the view's design size); zero without a view.
    Size getWindowSize() const;
    Size getWindowSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getEyeDistance() const;

    // Called by a view whenever it recomputed its design layout: the design
    // size becomes the window size in points and the current projection is
    // applied again.
    void onViewDesignSizeChanged(const Size& designSize);

    // Does nothing (and dispatches nothing) while the window size is zero.
    void setProjection(Projection projection);
    Projection getProjection() const { return projection_; }
    void setViewport();

    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    void loadIdentityMatrix(MatrixStackType type);
    // Unknown types read the model-view stack.
    const Mat4& getMatrix(MatrixStackType type) const;

    // Window point (y down) to scene point (y up) through the current
    // projection and model-view.
    Vec2 toGlPoint(const Vec2& point) const;

protected:
    Director();

private:
    void readSettings();
    void purge();
    // Input and the scheduler, then the scene when draw is true.
    void runPass(bool draw);
    void render();
    void resetMatrixStacks();
    void updateDeltaTime();
    void setNextScene();
    void dispatch(EventCustom* event);
    std::vector<Mat4>* stackFor(MatrixStackType type);

    bool purgeNextLoop_ = false;
    std::vector<Mat4> modelViewStack_;
    std::vector<Mat4> textureStack_;
    std::vector<Mat4> projectionStack_;

    Scheduler* scheduler_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    EventCustom* eventBeforeSetNextScene_ = nullptr;
    EventCustom* eventAfterSetNextScene_ = nullptr;
    EventCustom* eventAfterDraw_ = nullptr;
    EventCustom* eventBeforeDraw_ = nullptr;
    EventCustom* eventAfterVisit_ = nullptr;
    EventCustom* eventBeforeUpdate_ = nullptr;
    EventCustom* eventAfterUpdate_ = nullptr;
    EventCustom* eventProjectionChanged_ = nullptr;
    EventCustom* eventReset_ = nullptr;

    float deltaTime_ = 0.0f;
    GLView* glView_ = nullptr;
    TextureCache* textureCache_ = nullptr;
    float frameInterval_ = 1.0f / 60;
    float previousFrameInterval_ = 1.0f / 60;
    bool statsVisible_ = false;
    float frameRate_ = 0.0f;
    bool paused_ = false;
    unsigned totalFrames_ = 0;
    Scene* runningScene_ = nullptr;
    Scene* nextScene_ = nullptr;
    bool sendCleanupToScene_ = false;
    std::vector<Scene*> sceneStack_;
    int64_t lastUpdateNanos_ = 0;
    bool nextDeltaIsZero_ = false;
    Projection projection_ = Projection::ThreeD;
    Size windowSize_;
    float contentScale_ = 1.0f;
    Renderer* renderer_ = nullptr;
    RgbaF clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
    bool statsLabelsNeedRebuild_ = true;
    std::thread::id mainThreadId_;
    bool invalid_ = false;
    // The first frame always draws.
    bool needsDisplay_ = true;
    // Whether per-frame updates or actions ran at the frame pace until the
    // last pass; when not, the run loop may have slept, and an update or an
    // action that started meanwhile is given at most one frame interval.
    bool updatesContinuous_ = false;
};

}  // namespace engine
