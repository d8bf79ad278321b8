#pragma once

#include <GL/glew.h>

#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/BufferGL.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DepthStencilStateGL.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipelineGL.h"

namespace engine {
namespace backend {

class CommandBufferGL : public CommandBuffer {
public:
    CommandBufferGL();
    ~CommandBufferGL() override;

    void beginFrame() override {}
    void beginRenderPass(const RenderPassDescriptor& descriptor) override;
    void setRenderPipeline(RenderPipeline* renderPipeline) override;
    void setViewport(int x, int y, unsigned int width, unsigned int height) override;
    void setCullMode(CullMode mode) override { cullMode_ = mode; }
    void setWinding(Winding winding) override;
    void setVertexBuffer(Buffer* buffer) override;
    void setProgramState(ProgramState* programState) override;
    void setIndexBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count) override;
    void drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                      std::size_t offset) override;
    void endRenderPass() override {}
    void endFrame() override {}
    void setLineWidth(float lineWidth) override;
    void setScissorRect(bool isEnabled, float x, float y, float width, float height) override;
    void setDepthStencilState(DepthStencilState* depthStencilState) override;
    void captureScreen(const PixelCallback& callback) override;

private:
    struct Viewport {
        int x = 0;
        int y = 0;
        unsigned int w = 0;
        unsigned int h = 0;
    };

    void bindFramebuffer(const RenderPassDescriptor& descriptor);
    void attach(GLenum attachment, TextureBackend* texture, bool& attached);
    void clear(const RenderPassDescriptor& descriptor);
    // False when the draw cannot be issued safely (it is skipped then).
    bool prepareDrawing();
    void bindVertexBuffer();
    void setUniforms(ProgramGL* program) const;
    static void setUniform(bool isArray, GLint location, GLsizei count, GLenum type, const void* data);
    void cleanResources();

    GLint defaultFBO_ = 0;
    // Draw and read buffers of the default framebuffer, restored when a pass
    // needs colour again after one that turned colour off.
    GLint defaultDrawBuffer_ = GL_BACK;
    GLint defaultReadBuffer_ = GL_BACK;
    bool defaultColorOff_ = false;
    bool generatedColorOff_ = false;
    GLuint generatedFBO_ = 0;
    bool generatedFBOBindColor_ = false;
    bool generatedFBOBindDepth_ = false;
    bool generatedFBOBindStencil_ = false;

    RefPtr<BufferGL> vertexBuffer_;
    RefPtr<BufferGL> indexBuffer_;
    RefPtr<ProgramState> programState_;
    RefPtr<RenderPipelineGL> renderPipeline_;
    RefPtr<DepthStencilStateGL> depthStencilState_;
    CullMode cullMode_ = CullMode::None;
    // Attribute arrays the previous draw enabled; ones the next layout does
    // not use are disabled so they never point at a deleted buffer.
    std::vector<GLuint> enabledAttributes_;
    // The attributes the current draw enables, built in bindVertexBuffer and
    // then swapped with enabledAttributes_; kept so draws do not allocate.
    std::vector<GLuint> attributeScratch_;
    Viewport viewport_;
};

}  // namespace backend
}  // namespace engine
