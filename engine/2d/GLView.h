#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/ResolutionPolicy.h"
#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/platform/DesktopWindow.h"

namespace engine {

// Bits and samples of the GL context; read once when a window is created.
struct ContextAttributes {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    int multisamplesCount = 0;
};

// The engine's view of the screen: the window's frame size, the design
// resolution the scene is laid out in, the policy mapping one onto the other
// and the resulting scales and viewport; plus the conversion of raw pointer
// positions into touches. A window-system binding derives from it.
// Main thread only.
class GLView : public Ref {
public:
    static void setContextAttributes(const ContextAttributes& attributes);
    static const ContextAttributes& getContextAttributes();

    ~GLView() override;

    // Closes the window and gives up the reference its owner handed over.
    virtual void end() = 0;
    virtual bool isContextReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollEvents() {}
    // The run loop's sleep while nothing is due: returns once window events
    // (delivered as pollEvents delivers them) or a wake-up came, or after
    // seconds (infinity: no limit). A view without a window system returns
    // at once.
    virtual void waitEvents(float /*seconds*/) {}
    // Ends the current or the next waitEvents; callable from any thread.
    virtual void wakeUp() {}

    virtual const Size& getFrameSize() const { return frameSize_; }
    virtual void setFrameSize(float width, float height);
    virtual void setZoom(float /*zoom*/) {}
    virtual float getZoom() const { return 1.0f; }
    virtual void setCursorVisible(bool /*visible*/) {}
    virtual int getPixelRatio() const { return 1; }
    virtual bool setViewContentScale(float /*scale*/) { return false; }
    virtual float getViewContentScale() const { return 1.0f; }
    virtual bool isHighDensity() const { return false; }

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const { return getVisibleRect(); }

    // Ignored when either dimension is 0. Scales and viewport are computed
    // once both the frame and the design size are known.
    virtual void setDesignSize(float width, float height, ScalePolicy policy);
    virtual const Size& getDesignSize() const { return designSize_; }

    // Rectangles in design points, converted to window pixels.
    virtual void setViewportPoints(float x, float y, float w, float h);
    virtual void setScissorPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled() const;
    virtual Rect getScissorRect() const;

    virtual void setViewName(const std::string& name) { viewName_ = name; }
    const std::string& getViewName() const { return viewName_; }

    // Raw touches in frame units (y down) from the window system. Up to 15
    // touches live at once; unknown ids in move/end/cancel are ignored.
    virtual void feedTouchBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void feedTouchMove(int count, const intptr_t ids[], const float xs[], const float ys[],
                               const float forces[], const float maxForces[]);
    virtual void feedTouchMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void feedTouchEnd(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void feedTouchCancel(int count, const intptr_t ids[], const float xs[], const float ys[]);

    virtual void setIcon(const std::vector<std::string>& /*paths*/) {}
    virtual void setIcon(const std::string& /*path*/) {}
    virtual void setDefaultIcon() {}

    virtual NativeWindowHandle nativeWindow() const = 0;

    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    ScalePolicy getResolutionPolicy() const { return resolutionPolicy_; }
    // Where the design area lands inside the frame, in frame units.
    const Rect& getViewportRect() const { return viewportRect_; }

protected:
    GLView();

    void applyDesignSize();
    // Pixels per frame unit beyond the scales: retina factor times zoom.
    virtual float pixelFactor() const { return 1.0f; }
    // Drops every live touch (a view going away takes its touches along).
    static void releaseAllTouches();

    Size frameSize_;
    Size designSize_;
    Rect viewportRect_;
    std::string viewName_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    ScalePolicy resolutionPolicy_ = ScalePolicy::Unset;

private:
    void feedTouchEndOrCancel(int eventCode, int count, const intptr_t ids[], const float xs[],
                              const float ys[]);
};

}  // namespace engine
