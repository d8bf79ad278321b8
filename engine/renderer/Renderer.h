#pragma once

#include <memory>
#include <stack>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Mat4.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/renderer/RenderQueue.h"
#include "engine/renderer/Vertex2D.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class CallbackCommand;
class CustomCommand;
class GroupCommandManager;
class RenderCommand;
class TrianglesCommand;
namespace backend {
class Buffer;
class CommandBuffer;
class RenderPipeline;
}  // namespace backend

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

// Turns one frame's render commands into backend draw calls. Nodes submit
// commands while the scene is visited; render() sorts them by global order,
// merges consecutive triangle commands of one material into one upload and
// one indexed draw, and replays everything through the backend's command
// buffer, the only place that talks to OpenGL. Owned by the director; main
// thread only, with the view's GL context current from init() on.
class Renderer {
public:
    // Clear flags for clear(), combinable.
    static constexpr unsigned CLEAR_COLOR = 1;
    static constexpr unsigned CLEAR_DEPTH = 2;
    static constexpr unsigned CLEAR_STENCIL = 4;

    // Sizes of the staging arrays and of the one GPU buffer pair: a flush
    // never carries more, so bigger submissions are split across flushes.
    static constexpr int kVertexBufferSize = 65536;
    static constexpr int kIndexBufferSize = kVertexBufferSize * 6 / 4;
    static constexpr int kBatchesCapacity = 500;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes the buffer pair, the command buffer and the render pipeline. The
    // director calls it when it receives its GL view (the context is current).
    void init();
    bool isInitialised() const { return commandBuffer_ != nullptr; }

    void beginFrame();
    void endFrame();

    // Queues a clear of the buffers named by flags as a callback command at
    // globalOrder; it runs when render() reaches it.
    void clear(unsigned flags, const RgbaF& color, float depth, unsigned stencil, float globalOrder);
    // Commands are borrowed; the submitter keeps them alive until render() returns.
    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();
    GroupCommandManager* getGroupCommandManager() const { return groupCommandManager_; }
    // Executes everything queued since the last render().
    void render();

    // The viewport of the render passes; cameras set it before a visit.
    void setViewPort(int x, int y, unsigned width, unsigned height);
    const Viewport& getViewport() const { return viewport_; }
    // The viewport the GL view computed from its frame and design size; the
    // view hands it over whenever its geometry changes.
    void setDefaultViewport(const Viewport& viewport) { defaultViewport_ = viewport; }
    const Viewport& getDefaultViewport() const { return defaultViewport_; }

    void setCullMode(backend::CullMode mode) { cullMode_ = mode; }
    backend::CullMode getCullMode() const { return cullMode_; }
    void setWinding(backend::Winding winding) { winding_ = winding; }
    backend::Winding getWinding() const { return winding_; }

    void setDepthTest(bool enabled);
    bool getDepthTest() const { return depthStencilDescriptor_.depthTestEnabled; }
    void setDepthWrite(bool enabled) { depthStencilDescriptor_.depthWriteEnabled = enabled; }
    bool getDepthWrite() const { return depthStencilDescriptor_.depthWriteEnabled; }
    void setDepthCompareFunction(backend::CompareFunction function) {
        depthStencilDescriptor_.depthCompareFunction = function;
    }
    backend::CompareFunction getDepthCompareFunction() const {
        return depthStencilDescriptor_.depthCompareFunction;
    }
    void setStencilTest(bool enabled);
    bool getStencilTest() const { return depthStencilDescriptor_.stencilTestEnabled; }
    void setStencilCompareFunction(backend::CompareFunction function, unsigned reference, unsigned readMask);
    void setStencilOperation(backend::StencilOperation stencilFailure, backend::StencilOperation depthFailure,
                             backend::StencilOperation pass);
    void setStencilWriteMask(unsigned mask);
    backend::CompareFunction getStencilCompareFunction() const {
        return depthStencilDescriptor_.frontFaceStencil.stencilCompareFunction;
    }
    unsigned getStencilReferenceValue() const { return stencilReferenceValue_; }
    unsigned getStencilReadMask() const { return depthStencilDescriptor_.frontFaceStencil.readMask; }
    unsigned getStencilWriteMask() const { return depthStencilDescriptor_.frontFaceStencil.writeMask; }
    backend::StencilOperation getStencilFailureOperation() const {
        return depthStencilDescriptor_.frontFaceStencil.stencilFailureOperation;
    }
    backend::StencilOperation getStencilPassDepthFailureOperation() const {
        return depthStencilDescriptor_.frontFaceStencil.depthFailureOperation;
    }
    backend::StencilOperation getStencilDepthPassOperation() const {
        return depthStencilDescriptor_.frontFaceStencil.depthStencilPassOperation;
    }

    void setScissorTest(bool enabled) { scissorEnabled_ = enabled; }
    bool isScissorTest() const { return scissorEnabled_; }
    void setScissorRect(float x, float y, float width, float height);
    const ScissorRect& getScissorRect() const { return scissorRect_; }

    // The clear colour of the last colour clear that ran.
    const RgbaF& getClearColor() const { return clearColor_; }

    // Whether a node of the given size under modelView can be on screen. Only
    // the running scene's default camera culls; any other pass sees all.
    bool checkVisibility(const Mat4& modelView, const Size& size) const;

    // Statistics: draw calls and drawn indices (for triangle batches) or
    // vertices; the director zeroes them before each scene visit.
    unsigned getDrawnBatches() const { return drawnBatches_; }
    unsigned getDrawnVertices() const { return drawnVertices_; }
    void setDrawnBatches(unsigned count) { drawnBatches_ = count; }
    void setDrawnVertices(unsigned count) { drawnVertices_ = count; }
    void addDrawnBatches(unsigned count) { drawnBatches_ += count; }
    void addDrawnVertices(unsigned count) { drawnVertices_ += count; }

    backend::CommandBuffer* getCommandBuffer() const { return commandBuffer_.get(); }

private:
    struct TriangleBatchToDraw {
        TrianglesCommand* command = nullptr;
        unsigned int indicesToDraw = 0;
        unsigned int offset = 0;
    };
    struct StateBlock {
        bool depthTest = false;
        bool depthWrite = false;
        backend::CullMode cullMode = backend::CullMode::None;
    };

    void visitRenderQueue(RenderQueue& queue);
    void doVisitRenderQueue(const std::vector<RenderCommand*>& commands);
    void processRenderCommand(RenderCommand* command);
    void flush();
    void drawBatchedTriangles();
    void drawCustomCommand(RenderCommand* command);
    void beginRenderPass(RenderCommand* command);
    void runClear(unsigned flags, const RgbaF& color, float depth, unsigned stencil);
    void pushStateBlock();
    void popStateBlock();

    RefPtr<backend::RenderPipeline> renderPipeline_;
    RefPtr<backend::CommandBuffer> commandBuffer_;
    Viewport viewport_;
    Viewport defaultViewport_;
    backend::CullMode cullMode_ = backend::CullMode::None;
    backend::Winding winding_ = backend::Winding::CounterClockWise;

    std::stack<int> commandGroupStack_;
    std::vector<RenderQueue> renderGroups_;
    GroupCommandManager* groupCommandManager_ = nullptr;  // owned (a Ref)

    std::vector<TrianglesCommand*> queuedTriangleCommands_;
    std::vector<Vertex2D> verts_;
    std::vector<unsigned short> indices_;
    RefPtr<backend::Buffer> vertexBuffer_;
    RefPtr<backend::Buffer> indexBuffer_;

    backend::RenderPassDescriptor renderPassDescriptor_;
    backend::DepthStencilDescriptor depthStencilDescriptor_;
    unsigned stencilReferenceValue_ = 0;

    std::vector<TriangleBatchToDraw> triBatchesToDraw_;
    int queuedTotalVertexCount_ = 0;
    int queuedTotalIndexCount_ = 0;
    int filledVertex_ = 0;
    int filledIndex_ = 0;

    unsigned drawnBatches_ = 0;
    unsigned drawnVertices_ = 0;
    RgbaF clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
    ScissorRect scissorRect_;
    bool scissorEnabled_ = false;
    std::vector<StateBlock> stateBlockStack_;

    // The frame's clear commands: made by clear(), freed once render() ran
    // them (or with the renderer), so none outlives its frame.
    std::vector<std::unique_ptr<CallbackCommand>> clearCommands_;
};

}  // namespace engine
