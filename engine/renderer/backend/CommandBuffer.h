#pragma once

#include <cstddef>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/TextureBackend.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

class Buffer;
class DepthStencilState;
class ProgramState;
class RenderPipeline;

// Executes drawing calls on the current GL context at once; nothing is
// recorded. Made by Device::newCommandBuffer (one reference to the
// caller). Vertex buffer, index buffer and program state are dropped after
// each draw, so every draw sets them again.
class CommandBuffer : public Ref {
public:
    virtual void beginFrame() = 0;
    // Binds the pass's framebuffer and performs the clears it asks for.
    virtual void beginRenderPass(const RenderPassDescriptor& descriptor) = 0;
    virtual void setRenderPipeline(RenderPipeline* renderPipeline) = 0;
    virtual void setViewport(int x, int y, unsigned int width, unsigned int height) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setWinding(Winding winding) = 0;
    virtual void setVertexBuffer(Buffer* buffer) = 0;
    virtual void setProgramState(ProgramState* programState) = 0;
    virtual void setIndexBuffer(Buffer* buffer) = 0;
    virtual void drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count) = 0;
    // offset is in bytes into the index buffer.
    virtual void drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                              std::size_t offset) = 0;
    virtual void endRenderPass() = 0;
    virtual void endFrame() = 0;
    // A width not above 0 is sent as 1.
    virtual void setLineWidth(float lineWidth) = 0;
    virtual void setScissorRect(bool isEnabled, float x, float y, float width, float height) = 0;
    // Null: depth and stencil tests are off for the following draws.
    virtual void setDepthStencilState(DepthStencilState* depthStencilState) = 0;
    // Reads the viewport's pixels now and hands them over top row first.
    virtual void captureScreen(const PixelCallback& callback) = 0;

    void setStencilReferenceValue(unsigned int value) { setStencilReferenceValue(value, value); }
    void setStencilReferenceValue(unsigned int frontRef, unsigned int backRef) {
        stencilReferenceValueFront_ = frontRef;
        stencilReferenceValueBack_ = backRef;
    }

protected:
    unsigned int stencilReferenceValueFront_ = 0;
    unsigned int stencilReferenceValueBack_ = 0;
};

}  // namespace backend
}  // namespace engine
