/*
 * Writes frames, passes, draws and captures as commands into a NullDeviceLog instead of drawing
 * anything. The setters only store state; each draw gathers that state into one self-contained
 * command through record and describeDraw. As in the GL command buffer, the two buffers and the
 * program state are released after each draw, and draws lacking a required buffer are skipped with
 * a log message. Viewport and scissor changes get no command of their own and show up only inside
 * the draws that follow.
 */
#include "engine/renderer/backend/CommandBufferNull.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/ProgramNull.h"
#include "engine/renderer/backend/Texture2DNull.h"
#include "engine/renderer/backend/TextureCubeNull.h"

namespace engine {
namespace backend {

namespace {

// An id of 0 stands for "no texture". The type has to be checked before the cast because the id is
// read from the concrete class.
uint64_t textureIdOf(TextureBackend* texture) {
    if (texture == nullptr) return 0;
    if (texture->getTextureType() == TextureType::Texture2D)
        return static_cast<Texture2DNull*>(texture)->getId();
    return static_cast<TextureCubeNull*>(texture)->getId();
}

NullDeviceLog::Command commandOf(NullDeviceLog::Kind kind) {
    NullDeviceLog::Command command;
    command.kind = kind;
    return command;
}

}  // namespace

// The log must not be null: the recording methods use it without a check.
CommandBufferNull::CommandBufferNull(NullDeviceLog* log) : log_(log) {}

void CommandBufferNull::beginFrame() {
    log_->record(commandOf(NullDeviceLog::Kind::BeginFrame));
}

void CommandBufferNull::endFrame() {
    log_->record(commandOf(NullDeviceLog::Kind::EndFrame));
}

void CommandBufferNull::beginRenderPass(const RenderPassDescriptor& descriptor) {
    NullDeviceLog::Command command = commandOf(NullDeviceLog::Kind::BeginRenderPass);
    command.clearColor = descriptor.needClearColor;
    command.clearDepth = descriptor.needClearDepth;
    command.clearStencil = descriptor.needClearStencil;
    // The colour is copied even when no colour clear is requested, so it has meaning only together
    // with clearColor.
    for (int i = 0; i < 4; ++i) command.clearColorValue[i] = descriptor.clearColorValue[i];
    log_->record(command);
}

void CommandBufferNull::endRenderPass() {
    log_->record(commandOf(NullDeviceLog::Kind::EndRenderPass));
}

// Null keeps the current pipeline, which also outlives the draws that use it.
void CommandBufferNull::setRenderPipeline(RenderPipeline* renderPipeline) {
    if (renderPipeline == nullptr) return;
    renderPipeline_ = static_cast<RenderPipelineNull*>(renderPipeline);
}

void CommandBufferNull::setViewport(int x, int y, unsigned int width, unsigned int height) {
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = static_cast<int>(width);
    viewport_[3] = static_cast<int>(height);
}

void CommandBufferNull::setVertexBuffer(Buffer* buffer) {
    if (buffer == nullptr) return;
    vertexBuffer_ = buffer;
}

void CommandBufferNull::setIndexBuffer(Buffer* buffer) {
    if (buffer == nullptr) return;
    indexBuffer_ = buffer;
}

// Null is accepted and clears the state; the draw is then recorded without uniforms or textures.
void CommandBufferNull::setProgramState(ProgramState* programState) {
    programState_ = programState;
}

void CommandBufferNull::setDepthStencilState(DepthStencilState* depthStencilState) {
    depthStencilState_ = depthStencilState;
}

void CommandBufferNull::setScissorRect(bool isEnabled, float x, float y, float width, float height) {
    scissorEnabled_ = isEnabled;
    // The old rectangle stays stored when the scissor is turned off; describeDraw writes zeros in
    // its place.
    if (!isEnabled) return;
    scissorRect_[0] = x;
    scissorRect_[1] = y;
    scissorRect_[2] = width;
    scissorRect_[3] = height;
}

void CommandBufferNull::drawArrays(PrimitiveType primitiveType, std::size_t start, std::size_t count) {
    NullDeviceLog::Command draw = commandOf(NullDeviceLog::Kind::Draw);
    draw.primitive = primitiveType;
    // For this kind of draw, first counts vertices.
    draw.first = start;
    draw.count = count;
    record(draw);
}

void CommandBufferNull::drawElements(PrimitiveType primitiveType, IndexFormat, std::size_t count,
                                     std::size_t offset) {
    // Returns without going through record, so it has to release the resources itself.
    if (!indexBuffer_) {
        log("CommandBufferNull: indexed draw without an index buffer skipped");
        cleanResources();
        return;
    }
    NullDeviceLog::Command draw = commandOf(NullDeviceLog::Kind::Draw);
    draw.primitive = primitiveType;
    draw.indexed = true;
    // For an indexed draw, first holds the byte offset into the index buffer, not an index number.
    // A reader of the log has to look at indexed before interpreting it.
    draw.first = offset;
    draw.count = count;
    record(draw);
}

// Shared end of both draw calls: a draw that describeDraw rejects leaves no command, but its
// resources are released all the same.
void CommandBufferNull::record(NullDeviceLog::Command& draw) {
    if (describeDraw(draw)) log_->record(draw);
    cleanResources();
}

// Fills in the command step by step and stops early when a part is absent. Returning true early
// means "record what is there"; false means the draw is dropped.
bool CommandBufferNull::describeDraw(NullDeviceLog::Command& draw) const {
    auto* program = renderPipeline_ ? static_cast<ProgramNull*>(renderPipeline_->getProgram()) : nullptr;
    if (program != nullptr) {
        draw.programId = program->getId();
        draw.programType = program->getProgramType();
    }
    if (renderPipeline_) draw.blend = renderPipeline_->getBlendDescriptor();
    draw.scissorEnabled = scissorEnabled_;
    for (int i = 0; i < 4; ++i) {
        draw.scissorRect[i] = scissorEnabled_ ? scissorRect_[i] : 0.0f;
        draw.viewport[i] = viewport_[i];
    }
    if (!programState_) return true;

    // Checked before the callbacks run, so a skipped draw does not trigger them.
    if (programState_->getVertexLayout()->isValid() && !vertexBuffer_) {
        log("CommandBufferNull: draw without a vertex buffer skipped");
        return false;
    }
    // Without a program there is no uniform table to read by, and the textures are left out as
    // well.
    if (program == nullptr) return true;
    // Callbacks come first so that the bytes copied below include what they write.
    for (const auto& entry : programState_->getCallbackUniforms()) {
        if (entry.second) entry.second(programState_.get(), entry.first);
    }
    const char* buffer = programState_->getVertexUniformBuffer();
    const std::size_t bufferSize = programState_->getVertexUniformBufferSize();
    for (const auto& entry : program->getAllActiveUniformInfo(ShaderStage::Vertex)) {
        const UniformInfo& info = entry.second;
        const std::size_t bytes = static_cast<std::size_t>(info.count) * info.size;
        // Entries that do not fit the state's buffer are left out of the command. With a 64-byte
        // buffer, 16 bytes at offset 56 exceed the remaining 8 and are skipped.
        if (info.size == 0 || info.bufferOffset > bufferSize || bytes > bufferSize - info.bufferOffset)
            continue;
        const auto* first = reinterpret_cast<const uint8_t*>(buffer + info.bufferOffset);
        // The bytes are copied, so later changes to the program state do not alter a command
        // already recorded.
        draw.uniforms[entry.first].assign(first, first + bytes);
    }
    for (const auto& entry : programState_->getVertexTextureInfos()) {
        const TextureInfo& info = entry.second;
        for (std::size_t i = 0; i < info.textures.size() && i < info.slots.size(); ++i) {
            // Keyed by texture unit: if two entries name the same slot, the later one in the
            // iteration wins.
            draw.textures[info.slots[i]] = textureIdOf(info.textures[i].get());
        }
    }
    return true;
}

void CommandBufferNull::cleanResources() {
    indexBuffer_.reset();
    programState_.reset();
    vertexBuffer_.reset();
}

// The request is recorded even without a callback. The callback gets null and a size of 0 by 0,
// the same form the GL command buffer uses when it cannot deliver pixels.
void CommandBufferNull::captureScreen(const PixelCallback& callback) {
    log_->record(commandOf(NullDeviceLog::Kind::Capture));
    if (callback) callback(nullptr, 0, 0);
}

}  // namespace backend
}  // namespace engine
