#pragma once

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/NullDeviceLog.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipelineNull.h"

namespace engine {
namespace backend {

// Records frames, render passes and draws into the device's log instead of
// executing them. A draw is recorded with what the GPU would have used: the
// pipeline's program and blending, the uniform bytes (after the program
// state's callbacks ran), the textures per unit, the scissor and viewport.
// Like the GL command buffer it drops vertex buffer, index buffer and
// program state after each draw, and skips (with a log line) the draws the
// GL one skips.
class CommandBufferNull : public CommandBuffer {
public:
    explicit CommandBufferNull(NullDeviceLog* log);

    void beginFrame() override;
    void beginRenderPass(const RenderPassDescriptor& descriptor) override;
    void setRenderPipeline(RenderPipeline* renderPipeline) override;
    void setViewport(int x, int y, unsigned int width, unsigned int height) override;
    void setCullMode(CullMode) override {}
    void setWinding(Winding) override {}
    void setVertexBuffer(Buffer* buffer) override;
    void setProgramState(ProgramState* programState) override;
    void setIndexBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count) override;
    void drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                      std::size_t offset) override;
    void endRenderPass() override;
    void endFrame() override;
    void setLineWidth(float) override {}
    void setScissorRect(bool isEnabled, float x, float y, float width, float height) override;
    void setDepthStencilState(DepthStencilState* depthStencilState) override;
    // Recorded; the callback gets (null, 0, 0), there being no pixels.
    void captureScreen(const PixelCallback& callback) override;

private:
    // False when the GL command buffer would skip the draw.
    bool describeDraw(NullDeviceLog::Command& draw) const;
    void record(NullDeviceLog::Command& draw);
    void cleanResources();

    RefPtr<NullDeviceLog> log_;
    RefPtr<Buffer> vertexBuffer_;
    RefPtr<Buffer> indexBuffer_;
    RefPtr<ProgramState> programState_;
    RefPtr<RenderPipelineNull> renderPipeline_;
    RefPtr<DepthStencilState> depthStencilState_;
    bool scissorEnabled_ = false;
    float scissorRect_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int viewport_[4] = {0, 0, 0, 0};
};

}  // namespace backend
}  // namespace engine
