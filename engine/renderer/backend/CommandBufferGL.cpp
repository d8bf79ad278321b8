/*
 * Turns each draw call into immediate GL calls, using state gathered by the setters beforehand.
 * Viewport, winding, line width and scissor go to GL at once; buffers, program state, pipeline,
 * depth-stencil state and cull mode are stored until prepareDrawing applies them. A pass starts
 * with beginRenderPass, which picks the framebuffer and then clears it, so it has to come before
 * the draws meant for that target. After each draw, issued or skipped, cleanResources releases the
 * buffers and the program state, while the pipeline, depth-stencil state and cull mode carry over
 * to the next one.
 */
#include "engine/renderer/backend/CommandBufferGL.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/Log.h"
#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/backend/TextureCubeGL.h"
#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

// Needs a current GL context. Whatever framebuffer is bound now counts as the default one from
// here on, which matters on platforms where the window's framebuffer is not 0. Its draw and read
// buffers are queried at the same moment because they belong to that framebuffer.
CommandBufferGL::CommandBufferGL() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &defaultFBO_);
    glGetIntegerv(GL_DRAW_BUFFER, &defaultDrawBuffer_);
    glGetIntegerv(GL_READ_BUFFER, &defaultReadBuffer_);
}

// The context has to be current here too. The name is 0 if no pass ever rendered to a texture.
CommandBufferGL::~CommandBufferGL() {
    if (generatedFBO_ != 0) glDeleteFramebuffers(1, &generatedFBO_);
}

// The order matters: glClear acts on the framebuffer that is bound, so clearing first would wipe
// the previous pass's target.
void CommandBufferGL::beginRenderPass(const RenderPassDescriptor& descriptor) {
    bindFramebuffer(descriptor);
    clear(descriptor);
}

// Works on the framebuffer currently bound, so bindFramebuffer binds first. A null texture, a cube
// texture or a GL name of 0 all count as "no texture". The attached flag remembers what the last
// pass left on this attachment point, so a detach is sent only when there is something to remove.
void CommandBufferGL::attach(GLenum attachment, TextureBackend* texture, bool& attached) {
    GLuint name = 0;
    if (texture != nullptr && texture->getTextureType() == TextureType::Texture2D) {
        name = static_cast<Texture2DGL*>(texture)->getHandler();
    }
    if (name != 0) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
        attached = true;
    } else if (attached) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        attached = false;
    }
}

// An attachment is used only when the descriptor both asks for it and supplies a texture. One used
// attachment is enough to select the generated framebuffer; with none, the pass goes to the
// default framebuffer.
void CommandBufferGL::bindFramebuffer(const RenderPassDescriptor& descriptor) {
    const bool useColor = descriptor.needColorAttachment && descriptor.colorAttachmentsTexture != nullptr;
    const bool useDepth = descriptor.depthTestEnabled && descriptor.depthAttachmentTexture != nullptr;
    const bool useStencil = descriptor.stencilTestEnabled && descriptor.stencilAttachmentTexture != nullptr;
    const bool useGenerated = useColor || useDepth || useStencil;

    if (useGenerated) {
        // Created on the first pass that renders to a texture and then reused by later ones.
        if (generatedFBO_ == 0) glGenFramebuffers(1, &generatedFBO_);
        glBindFramebuffer(GL_FRAMEBUFFER, generatedFBO_);
        // All three points are updated on each pass because the framebuffer is shared: a depth
        // texture left from the previous pass would otherwise stay attached, and be written, in a
        // pass that did not ask for it.
        attach(GL_DEPTH_ATTACHMENT, useDepth ? descriptor.depthAttachmentTexture : nullptr,
               generatedFBOBindDepth_);
        attach(GL_STENCIL_ATTACHMENT, useStencil ? descriptor.stencilAttachmentTexture : nullptr,
               generatedFBOBindStencil_);
        attach(GL_COLOR_ATTACHMENT0, useColor ? descriptor.colorAttachmentsTexture : nullptr,
               generatedFBOBindColor_);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFBO_));
    }

    // Draw and read buffers are framebuffer state: turning them off for a
    // depth-only pass must not leave later colour passes drawing nowhere.
    bool& colorOff = useGenerated ? generatedColorOff_ : defaultColorOff_;
    // Each framebuffer has its own flag. For example, a depth-only pass into a texture sets
    // generatedColorOff_; a following pass to the default framebuffer finds defaultColorOff_ false
    // and changes nothing, and the next colour pass into a texture switches GL_COLOR_ATTACHMENT0
    // back on.
    if (!descriptor.needColorAttachment) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        colorOff = true;
    } else if (colorOff) {
        const GLenum draw = useGenerated ? GL_COLOR_ATTACHMENT0 : static_cast<GLenum>(defaultDrawBuffer_);
        const GLenum read = useGenerated ? GL_COLOR_ATTACHMENT0 : static_cast<GLenum>(defaultReadBuffer_);
        glDrawBuffer(draw);
        glReadBuffer(read);
        colorOff = false;
    }
}

// Collects the requested clears into one glClear, forcing the write masks open around it and
// putting them back afterwards. The clear colour and clear stencil values are left as set; the
// depth clear value is restored.
void CommandBufferGL::clear(const RenderPassDescriptor& descriptor) {
    GLbitfield mask = 0;
    if (descriptor.needClearColor) {
        const float* c = descriptor.clearColorValue;
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }

    GLboolean oldDepthWrite = GL_FALSE;
    GLboolean oldDepthTest = GL_FALSE;
    GLfloat oldDepthClear = 0.0f;
    GLint oldDepthFunc = GL_LESS;
    // The depth write mask also gates glClear, so a previous draw with depth writes off would turn
    // the depth clear into a no-op. The old values are read before being overwritten, for the
    // restore at the end.
    if (descriptor.needClearDepth) {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &oldDepthWrite);
        oldDepthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepthClear);
        glGetIntegerv(GL_DEPTH_FUNC, &oldDepthFunc);
        glClearDepth(descriptor.clearDepthValue);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (descriptor.needClearStencil) {
        glClearStencil(static_cast<GLint>(descriptor.clearStencilValue));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Nothing needs restoring on this path: the depth branch sets its mask bit whenever it changes
    // state, so a mask of 0 means no depth state was touched.
    if (mask == 0) return;

    // A clear covers the whole attachment: the scissor, colour mask and
    // stencil mask left by the previous draw must not clip it.
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint stencilMask = -1;
    GLint stencilBackMask = -1;
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    // GL_STENCIL_WRITEMASK reports the front face only. glStencilMask below sets both faces, so
    // the back mask is saved separately and each face gets its own value back.
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &stencilBackMask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(~0u);

    glClear(mask);

    if (scissorOn) glEnable(GL_SCISSOR_TEST);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(stencilMask));
    glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(stencilBackMask));
    if (descriptor.needClearDepth) {
        glClearDepth(oldDepthClear);
        if (oldDepthTest) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(oldDepthWrite);
        glDepthFunc(static_cast<GLenum>(oldDepthFunc));
    }
}

// Null keeps the current pipeline. The pipeline survives cleanResources, so consecutive draws may
// share it without setting it again.
void CommandBufferGL::setRenderPipeline(RenderPipeline* renderPipeline) {
    if (renderPipeline == nullptr) return;
    renderPipeline_ = static_cast<RenderPipelineGL*>(renderPipeline);
}

void CommandBufferGL::setViewport(int x, int y, unsigned int width, unsigned int height) {
    glViewport(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // Remembered because captureScreen takes the size of its image from it.
    viewport_ = Viewport{x, y, width, height};
}

void CommandBufferGL::setWinding(Winding winding) {
    glFrontFace(UtilsGL::toGLFrontFace(winding));
}

// Null does not unbind: a buffer set earlier stays in place until the next draw releases it.
void CommandBufferGL::setVertexBuffer(Buffer* buffer) {
    if (buffer == nullptr || buffer == vertexBuffer_.get()) return;
    vertexBuffer_ = static_cast<BufferGL*>(buffer);
}

void CommandBufferGL::setIndexBuffer(Buffer* buffer) {
    if (buffer == nullptr) return;
    indexBuffer_ = static_cast<BufferGL*>(buffer);
}

// Unlike the buffer setters this accepts null. A draw without a program state still goes out, but
// with no attribute setup and no uniform upload.
void CommandBufferGL::setProgramState(ProgramState* programState) {
    programState_ = programState;
}

void CommandBufferGL::setDepthStencilState(DepthStencilState* depthStencilState) {
    depthStencilState_ = static_cast<DepthStencilStateGL*>(depthStencilState);
}

void CommandBufferGL::setLineWidth(float lineWidth) {
    glLineWidth(lineWidth > 0.0f ? lineWidth : 1.0f);
}

// Coordinates are cut towards zero, so an x of 10.7 becomes 10. Disabling leaves GL's stored
// rectangle as it was, which has no effect while the test is off.
void CommandBufferGL::setScissorRect(bool isEnabled, float x, float y, float width, float height) {
    if (isEnabled) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void CommandBufferGL::drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count) {
    if (prepareDrawing()) {
        glDrawArrays(UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLint>(start),
                     static_cast<GLsizei>(count));
    }
    // Runs for skipped draws as well, so a rejected draw cannot pass its buffers on to the next
    // one.
    cleanResources();
}

void CommandBufferGL::drawElements(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                                   std::size_t offset) {
    // Without an index buffer the offset would be read as a client pointer.
    if (!indexBuffer_ || indexBuffer_->getHandler() == 0) {
        log("CommandBufferGL: indexed draw without an index buffer skipped");
    } else if (prepareDrawing()) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_->getHandler());
        // With an element array buffer bound, GL takes the pointer argument as a byte offset. To
        // start at index 6 of two-byte indices, the caller passes 12.
        glDrawElements(UtilsGL::toGLPrimitiveType(primitiveType), static_cast<GLsizei>(count),
                       UtilsGL::toGLIndexType(indexType), reinterpret_cast<const void*>(offset));
    }
    cleanResources();
}

// Brings GL in line with the stored state just before a draw. It returns false only if the layout
// is valid but there is no usable vertex buffer; a missing pipeline or program does not stop the
// draw.
bool CommandBufferGL::prepareDrawing() {
    ProgramGL* program = renderPipeline_ ? renderPipeline_->getProgram() : nullptr;
    // Has to come before setUniforms, since the glUniform calls there write to the program in use.
    glUseProgram(program ? program->getHandler() : 0);

    if (programState_) {
        const VertexLayout* layout = programState_->getVertexLayout();
        if (layout->isValid()) {
            // With no buffer bound the attribute offsets would be read as client pointers.
            if (!vertexBuffer_ || vertexBuffer_->getHandler() == 0) {
                log("CommandBufferGL: draw without a vertex buffer skipped");
                return false;
            }
            bindVertexBuffer();
        }
        if (program) setUniforms(program);
    }

    if (depthStencilState_) {
        // The stencil reference values are read at draw time, so they may be set before or after
        // the depth-stencil state.
        depthStencilState_->apply(stencilReferenceValueFront_, stencilReferenceValueBack_);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
    }

    // Culling is applied per draw, whereas setWinding reaches GL immediately.
    if (cullMode_ == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(UtilsGL::toGLCullMode(cullMode_));
    }
    return true;
}

// Expects a program state with a valid layout and a vertex buffer, both checked by prepareDrawing.
// The buffer is bound first because glVertexAttribPointer ties each attribute to the buffer bound
// at the time of the call.
void CommandBufferGL::bindVertexBuffer() {
    const VertexLayout* layout = programState_->getVertexLayout();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->getHandler());

    std::vector<GLuint>& enabled = attributeScratch_;
    enabled.clear();
    for (const auto& entry : layout->getAttributes()) {
        const VertexLayout::Attribute& attribute = entry.second;
        const auto index = static_cast<GLuint>(attribute.index);
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(
            index, UtilsGL::toGLComponentCount(attribute.format),
            UtilsGL::toGLAttributeType(attribute.format), attribute.needToBeNormallized ? GL_TRUE : GL_FALSE,
            static_cast<GLsizei>(layout->getStride()), reinterpret_cast<const void*>(attribute.offset));
        enabled.push_back(index);
    }
    // If the last draw enabled attributes 0, 1 and 2 and this layout uses 0 and 2, only 1 is
    // turned off here.
    for (GLuint index : enabledAttributes_) {
        if (std::find(enabled.begin(), enabled.end(), index) == enabled.end())
            glDisableVertexAttribArray(index);
    }
    // The swap makes this draw's list the reference for the next one and leaves the old list as
    // scratch, keeping its storage.
    enabledAttributes_.swap(enabled);
}

void CommandBufferGL::setUniforms(ProgramGL* program) const {
    // Callbacks run before the uniform buffer is fetched, so values they write into the program
    // state are part of this draw's upload.
    for (const auto& entry : programState_->getCallbackUniforms()) {
        if (entry.second) entry.second(programState_.get(), entry.first);
    }

    const char* buffer = programState_->getVertexUniformBuffer();
    const std::size_t bufferSize = programState_->getVertexUniformBufferSize();
    for (const auto& entry : program->getAllActiveUniformInfo(ShaderStage::Vertex)) {
        const UniformInfo& info = entry.second;
        // A size of 0 would pass the range test below as zero bytes, yet setUniform could still
        // read a component.
        if (info.size == 0) continue;
        // The state may have been made for another program: never read past its buffer.
        const std::size_t bytes = static_cast<std::size_t>(info.count) * info.size;
        // The offset is tested first so that the subtraction cannot wrap around. With an 80-byte
        // buffer, 16 bytes at offset 64 fit exactly and are uploaded; 64 bytes at offset 64 exceed
        // the 16 that remain and are skipped.
        if (info.bufferOffset > bufferSize || bytes > bufferSize - info.bufferOffset) continue;
        setUniform(info.isArray, info.location, info.count, info.type, buffer + info.bufferOffset);
    }

    // A GL program is one object for both stages: the vertex-stage table,
    // keyed by GL location, holds every sampler binding.
    for (const auto& entry : programState_->getVertexTextureInfos()) {
        const TextureInfo& textureInfo = entry.second;
        for (std::size_t i = 0; i < textureInfo.textures.size(); ++i) {
            TextureBackend* texture = textureInfo.textures[i].get();
            if (texture->getTextureType() == TextureType::Texture2D) {
                static_cast<Texture2DGL*>(texture)->apply(textureInfo.slots[i]);
            } else {
                static_cast<TextureCubeGL*>(texture)->apply(textureInfo.slots[i]);
            }
        }
        // The sampler uniform receives texture unit numbers, not texture names. One slot is sent
        // as a single int; several, such as {0, 1}, fill a sampler array starting at this
        // location.
        if (textureInfo.slots.size() == 1) {
            glUniform1i(entry.first, textureInfo.slots[0]);
        } else if (!textureInfo.slots.empty()) {
            glUniform1iv(entry.first, static_cast<GLsizei>(textureInfo.slots.size()),
                         textureInfo.slots.data());
        }
    }
}

// Picks the glUniform call from the GL type. Single scalars and vectors go through the local
// copies, while arrays are handed to GL by pointer with their element count.
void CommandBufferGL::setUniform(bool isArray, GLint location, GLsizei count, GLenum type, const void* data) {
    // The uniform buffer has no alignment guarantee: copy before reading.
    float f[4] = {};
    int n[4] = {};
    auto floats = [&](int components) { std::memcpy(f, data, sizeof(float) * components); };
    auto ints = [&](int components) { std::memcpy(n, data, sizeof(int) * components); };
    const auto* fv = static_cast<const GLfloat*>(data);
    const auto* iv = static_cast<const GLint*>(data);

    switch (type) {
        case GL_FLOAT:
            if (isArray) {
                glUniform1fv(location, count, fv);
            } else {
                floats(1);
                glUniform1f(location, f[0]);
            }
            break;
        case GL_FLOAT_VEC2:
            if (isArray) {
                glUniform2fv(location, count, fv);
            } else {
                floats(2);
                glUniform2f(location, f[0], f[1]);
            }
            break;
        case GL_FLOAT_VEC3:
            if (isArray) {
                glUniform3fv(location, count, fv);
            } else {
                floats(3);
                glUniform3f(location, f[0], f[1], f[2]);
            }
            break;
        case GL_FLOAT_VEC4:
            if (isArray) {
                glUniform4fv(location, count, fv);
            } else {
                floats(4);
                glUniform4f(location, f[0], f[1], f[2], f[3]);
            }
            break;
        // Booleans and samplers share the integer path: GL has no boolean uniform call, and
        // samplers must be set through glUniform1i or glUniform1iv.
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            if (isArray) {
                glUniform1iv(location, count, iv);
            } else {
                ints(1);
                glUniform1i(location, n[0]);
            }
            break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            if (isArray) {
                glUniform2iv(location, count, iv);
            } else {
                ints(2);
                glUniform2i(location, n[0], n[1]);
            }
            break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            if (isArray) {
                glUniform3iv(location, count, iv);
            } else {
                ints(3);
                glUniform3i(location, n[0], n[1], n[2]);
            }
            break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
            if (isArray) {
                glUniform4iv(location, count, iv);
            } else {
                ints(4);
                glUniform4i(location, n[0], n[1], n[2], n[3]);
            }
            break;
        // Matrices need no isArray case because the count covers both forms. GL_FALSE means the
        // data is already column by column, as GL expects.
        case GL_FLOAT_MAT2:
            glUniformMatrix2fv(location, count, GL_FALSE, fv);
            break;
        case GL_FLOAT_MAT3:
            glUniformMatrix3fv(location, count, GL_FALSE, fv);
            break;
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(location, count, GL_FALSE, fv);
            break;
        // Types not listed are skipped silently, and the uniform keeps its previous value.
        default:
            break;
    }
}

void CommandBufferGL::cleanResources() {
    indexBuffer_.reset();
    programState_.reset();
    vertexBuffer_.reset();
}

// Works synchronously: the pixels are read, flipped and delivered before the call returns. If
// either allocation fails, the callback still runs, with null and a size of 0 by 0, so it has to
// handle that case.
void CommandBufferGL::captureScreen(const PixelCallback& callback) {
    if (!callback) return;
    const std::size_t width = viewport_.w;
    const std::size_t height = viewport_.h;
    const std::size_t rowBytes = width * 4;
    // The extra byte keeps the request above zero when the viewport is empty.
    auto* pixels = new (std::nothrow) unsigned char[rowBytes * height + 1];
    if (pixels == nullptr) {
        callback(nullptr, 0, 0);
        return;
    }
    // Rows must be tightly packed for the rowBytes arithmetic. With an alignment of 8, a row of 3
    // pixels would be padded from 12 to 16 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    // GL rows run bottom-up; hand the top row over first.
    auto* flipped = new (std::nothrow) unsigned char[rowBytes * height + 1];
    if (flipped == nullptr) {
        delete[] pixels;
        callback(nullptr, 0, 0);
        return;
    }
    for (std::size_t row = 0; row < height; ++row) {
        // With a height of 3, output row 0 comes from source row 2, row 1 from row 1 and row 2
        // from row 0.
        std::memcpy(flipped + row * rowBytes, pixels + (height - 1 - row) * rowBytes, rowBytes);
    }
    delete[] pixels;
    // The buffer is freed as soon as the callback returns, so a receiver that needs the pixels
    // later must copy them.
    callback(flipped, width, height);
    delete[] flipped;
}

}  // namespace backend
}  // namespace engine
