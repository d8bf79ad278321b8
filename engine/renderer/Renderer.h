#pragma once

#include "engine/base/Color.h"
#include "engine/base/Mat4.h"
#include "engine/base/Size.h"

namespace engine {

class RenderCommand;

// Pixel rectangle of the GL viewport.
struct Viewport {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
};

// Scissor rectangle in window pixels.
struct ScissorRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The frame's drawing service, owned by the director. This form queues no
// commands yet: a frame is only cleared to the clear colour. The interface is
// the one nodes and the director use, so the queueing renderer can replace
// the bodies without touching callers. Main thread only, with the view's GL
// context current.
class Renderer {
public:
    // Clear flags for clear(), combinable.
    static constexpr unsigned CLEAR_COLOR = 1;
    static constexpr unsigned CLEAR_DEPTH = 2;
    static constexpr unsigned CLEAR_STENCIL = 4;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Called by the director when it receives its GL view.
    void init();

    void beginFrame();
    void endFrame();

    // Queues a clear of the buffers named by flags. Runs when render() runs.
    void clear(unsigned flags, const RgbaF& color, float depth, unsigned stencil, float globalOrder);
    // Commands are borrowed; the submitter keeps them alive until render() returns.
    void addCommand(RenderCommand* command);
    // Executes everything queued since the last render().
    void render();

    // The viewport of the render passes; cameras set it before a visit.
    void setViewPort(int x, int y, unsigned width, unsigned height);
    const Viewport& getViewport() const { return viewport_; }
    // The viewport the GL view computed from its frame and design size.
    static void setDefaultViewport(const Viewport& viewport);
    static const Viewport& getDefaultViewport();

    void setDepthTest(bool enabled) { depthTest_ = enabled; }
    bool getDepthTest() const { return depthTest_; }
    void setDepthWrite(bool enabled) { depthWrite_ = enabled; }
    bool getDepthWrite() const { return depthWrite_; }
    void setDepthCompareFunction(int function) { depthCompareFunction_ = function; }
    int getDepthCompareFunction() const { return depthCompareFunction_; }

    void setScissorTest(bool enabled) { scissorTest_ = enabled; }
    bool isScissorTest() const { return scissorTest_; }
    void setScissorRect(float x, float y, float width, float height);
    const ScissorRect& getScissorRect() const { return scissorRect_; }

    // The clear colour of the last clear that ran.
    const RgbaF& getClearColor() const { return clearColor_; }

    // Whether a node of the given size under modelView can be on screen. This
    // form draws nothing, so everything counts as visible.
    bool checkVisibility(const Mat4& modelView, const Size& size) const;

    // Statistics of the last render(); the director zeroes them per frame.
    unsigned getDrawnBatches() const { return drawnBatches_; }
    unsigned getDrawnVertices() const { return drawnVertices_; }
    void setDrawnBatches(unsigned count) { drawnBatches_ = count; }
    void setDrawnVertices(unsigned count) { drawnVertices_ = count; }
    void addDrawnBatches(unsigned count) { drawnBatches_ += count; }
    void addDrawnVertices(unsigned count) { drawnVertices_ += count; }

private:
    struct PendingClear {
        unsigned flags = 0;
        RgbaF color;
        float depth = 1.0f;
        unsigned stencil = 0;
    };

    bool initialised_ = false;
    bool clearPending_ = false;
    PendingClear pendingClear_;
    RgbaF clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
    Viewport viewport_;
    bool depthTest_ = false;
    bool depthWrite_ = false;
    int depthCompareFunction_ = 1;
    bool scissorTest_ = false;
    ScissorRect scissorRect_;
    unsigned drawnBatches_ = 0;
    unsigned drawnVertices_ = 0;
};

}  // namespace engine
