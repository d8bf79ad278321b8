/*
 * Collects drawing commands into numbered queues and, in render(), sorts them, walks queue 0 list
 * by list and turns the commands into backend render passes. A group command makes the walk
 * descend into another queue at that point. Triangle commands are held back and merged into shared
 * draws; other commands flush them first, which keeps the drawing order. The state setters here
 * only record values, which beginRenderPass() sends for each draw. The expected order is init()
 * once, then beginFrame(), submissions, render() and endFrame() for each frame.
 */
#include "engine/renderer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Rect.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CaptureScreenCallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/GroupCommandManager.h"
#include "engine/renderer/RenderCamera.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/RenderPipeline.h"

namespace engine {

namespace {
// Derived from the same constants as the staging arrays in the constructor, so even completely
// filled arrays fit in one upload.
constexpr std::size_t kVertexBytes = Renderer::kVertexBufferSize * sizeof(Vertex2D);
constexpr std::size_t kIndexBytes = Renderer::kIndexBufferSize * sizeof(unsigned short);
}  // namespace

Renderer::Renderer() {
    groupCommandManager_ = new GroupCommandManager(this);
    // The stack's bottom entry and render() both refer to the frame's own queue by index 0, so it
    // has to be the first one created.
    commandGroupStack_.push(0);
    renderGroups_.emplace_back();
    queuedTriangleCommands_.reserve(64);
    verts_.resize(kVertexBufferSize);
    indices_.resize(kIndexBufferSize);
    triBatchesToDraw_.resize(kBatchesCapacity);

    // Draw passes go to the default framebuffer's colour; depth testing
    // starts off, comparing with less; stencil always passes.
    renderPassDescriptor_.needColorAttachment = true;
    depthStencilDescriptor_.depthCompareFunction = backend::CompareFunction::Less;
}

Renderer::~Renderer() {
    clearCommands_.clear();
    groupCommandManager_->release();
}

// Until this has run, commandBuffer_ is null; beginFrame(), endFrame(), runClear() and render()
// check for that.
void Renderer::init() {
    backend::Device* device = backend::Device::instance();
    // The buffers allocate their stores on creation; every flush then writes
    // into them.
    vertexBuffer_ = RefPtr<backend::Buffer>::adopt(
        device->newBuffer(kVertexBytes, backend::BufferType::Vertex, backend::BufferUsage::Dynamic));
    indexBuffer_ = RefPtr<backend::Buffer>::adopt(
        device->newBuffer(kIndexBytes, backend::BufferType::Index, backend::BufferUsage::Dynamic));
    commandBuffer_ = RefPtr<backend::CommandBuffer>::adopt(device->newCommandBuffer());
    renderPipeline_ = RefPtr<backend::RenderPipeline>::adopt(device->newRenderPipeline());
    commandBuffer_->setRenderPipeline(renderPipeline_.get());
}

void Renderer::beginFrame() {
    if (commandBuffer_) commandBuffer_->beginFrame();
}

void Renderer::endFrame() {
    if (commandBuffer_) commandBuffer_->endFrame();
    queuedTotalVertexCount_ = 0;
    queuedTotalIndexCount_ = 0;
}

// ------------------------------------------------------------ submission

void Renderer::addCommand(RenderCommand* command) {
    addCommand(command, commandGroupStack_.top());
}

// A null command or an id without a queue is ignored silently. The queue keeps the bare pointer,
// so the command must stay alive until render() has emptied the queues.
void Renderer::addCommand(RenderCommand* command, int renderQueueID) {
    if (command == nullptr || renderQueueID < 0 || renderQueueID >= static_cast<int>(renderGroups_.size()))
        return;
    renderGroups_[renderQueueID].push_back(command);
}

void Renderer::pushGroup(int renderQueueID) {
    commandGroupStack_.push(renderQueueID);
}

void Renderer::popGroup() {
    // The frame's own queue (0) always stays at the bottom.
    if (commandGroupStack_.size() > 1) commandGroupStack_.pop();
}

// The new queue's index is its id. render() empties queues without removing them, so the id can be
// used again in later frames.
int Renderer::createRenderQueue() {
    renderGroups_.emplace_back();
    return static_cast<int>(renderGroups_.size()) - 1;
}

void Renderer::clear(unsigned flags, const RgbaF& color, float depth, unsigned stencil, float globalOrder) {
    auto command = std::make_unique<CallbackCommand>();
    command->init(globalOrder);
    // The arguments are captured by value because the clear runs later, when render() reaches the
    // command in its sorted place.
    command->func = [this, flags, color, depth, stencil] { runClear(flags, color, depth, stencil); };
    addCommand(command.get());
    // The queue does not own the command, so clearCommands_ keeps it until the end of render().
    // Moving the unique_ptr does not change the address already queued.
    clearCommands_.push_back(std::move(command));
}

void Renderer::runClear(unsigned flags, const RgbaF& color, float depth, unsigned stencil) {
    if (!commandBuffer_) return;
    // A separate descriptor keeps the clear requests out of renderPassDescriptor_, which later
    // draws reuse.
    backend::RenderPassDescriptor descriptor;
    descriptor.needColorAttachment = true;
    if (flags & CLEAR_COLOR) {
        clearColor_ = color;
        descriptor.clearColorValue[0] = color.r;
        descriptor.clearColorValue[1] = color.g;
        descriptor.clearColorValue[2] = color.b;
        descriptor.clearColorValue[3] = color.a;
        descriptor.needClearColor = true;
    }
    if (flags & CLEAR_DEPTH) {
        descriptor.clearDepthValue = depth;
        descriptor.needClearDepth = true;
        descriptor.depthTestEnabled = true;
    }
    if (flags & CLEAR_STENCIL) {
        descriptor.clearStencilValue = static_cast<float>(stencil);
        descriptor.needClearStencil = true;
        descriptor.stencilTestEnabled = true;
    }
    commandBuffer_->beginRenderPass(descriptor);
    commandBuffer_->endRenderPass();
}

// ------------------------------------------------------------ execution

void Renderer::render() {
    // All queues are sorted first, since a group command can lead into another one during the
    // visit. A queue that no group command leads to is emptied below without being drawn.
    for (RenderQueue& queue : renderGroups_) queue.sort();
    if (commandBuffer_) {
        visitRenderQueue(renderGroups_[0]);
    }
    for (RenderQueue& queue : renderGroups_) queue.clear();
    queuedTriangleCommands_.clear();
    clearCommands_.clear();
}

void Renderer::visitRenderQueue(RenderQueue& queue) {
    doVisitRenderQueue(queue.getSubQueue(RenderQueue::GLOBALZ_NEG));

    // The 3D lists get their own depth and culling state; the block restores the caller's state
    // for the 2D lists. Each doVisitRenderQueue() ends with a flush, so held-back triangles are
    // drawn before the state changes.
    pushStateBlock();
    setDepthTest(true);
    setDepthWrite(true);
    setCullMode(backend::CullMode::Back);
    doVisitRenderQueue(queue.getSubQueue(RenderQueue::OPAQUE_3D));
    // Transparent surfaces are still tested against the opaque depth but do not write their own,
    // so they cannot hide transparent ones drawn after them.
    setDepthWrite(false);
    doVisitRenderQueue(queue.getSubQueue(RenderQueue::TRANSPARENT_3D));
    popStateBlock();

    doVisitRenderQueue(queue.getSubQueue(RenderQueue::GLOBALZ_ZERO));
    doVisitRenderQueue(queue.getSubQueue(RenderQueue::GLOBALZ_POS));
}

void Renderer::doVisitRenderQueue(const std::vector<RenderCommand*>& commands) {
    for (RenderCommand* command : commands) processRenderCommand(command);
    flush();
}

void Renderer::processRenderCommand(RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::TRIANGLES_COMMAND: {
            auto* triangles = static_cast<TrianglesCommand*>(command);
            // A command that can never fit the staging arrays is dropped
            // rather than written past their end.
            if (triangles->getVertexCount() > static_cast<unsigned>(kVertexBufferSize) ||
                triangles->getIndexCount() > static_cast<unsigned>(kIndexBufferSize)) {
                return;
            }
            // Tested before the command is queued, so the waiting ones are drawn without it and it
            // opens the next round. With a limit of 100 vertices, 96 counted and 8 coming, 104
            // triggers the draw.
            if (queuedTotalVertexCount_ + static_cast<int>(triangles->getVertexCount()) > kVertexBufferSize ||
                queuedTotalIndexCount_ + static_cast<int>(triangles->getIndexCount()) > kIndexBufferSize) {
                drawBatchedTriangles();
                queuedTotalVertexCount_ = 0;
                queuedTotalIndexCount_ = 0;
            }
            queuedTriangleCommands_.push_back(triangles);
            queuedTotalVertexCount_ += static_cast<int>(triangles->getVertexCount());
            queuedTotalIndexCount_ += static_cast<int>(triangles->getIndexCount());
            break;
        }
        case RenderCommand::Type::GROUP_COMMAND: {
            // Triangles queued so far belong to the state outside the group, so they are drawn
            // before it changes.
            flush();
            const int queueID = static_cast<GroupCommand*>(command)->getRenderQueueID();
            pushStateBlock();
            // A group starts with depth and culling off whatever surrounds it; visitRenderQueue()
            // switches them on again for the group's own 3D lists.
            setDepthWrite(false);
            setDepthTest(false);
            setCullMode(backend::CullMode::None);
            if (queueID >= 0 && queueID < static_cast<int>(renderGroups_.size())) {
                visitRenderQueue(renderGroups_[queueID]);
            }
            popStateBlock();
            break;
        }
        case RenderCommand::Type::CALLBACK_COMMAND:
            flush();
            static_cast<CallbackCommand*>(command)->execute();
            break;
        case RenderCommand::Type::CAPTURE_SCREEN_COMMAND:
            flush();
            // The capture reads the pass viewport; a frame that drew nothing
            // before it has not set one yet.
            commandBuffer_->setViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
            commandBuffer_->captureScreen(static_cast<CaptureScreenCallbackCommand*>(command)->func);
            break;
        default:
            // The remaining types are cast to CustomCommand, so a new command type that does not
            // derive from it needs a case of its own.
            flush();
            drawCustomCommand(command);
            break;
    }
}

void Renderer::flush() {
    drawBatchedTriangles();
}

// Stages the queued geometry while grouping neighbours of equal material into batches, uploads
// both arrays once, then issues one draw per batch. Three quads with materials A, A, B and 6
// indices each give a batch of 12 indices at offset 0 and one of 6 at offset 12. Only neighbours
// merge, which keeps the drawing order.
void Renderer::drawBatchedTriangles() {
    if (queuedTriangleCommands_.empty()) return;

    filledVertex_ = 0;
    filledIndex_ = 0;
    int batchesTotal = 0;
    triBatchesToDraw_[0] = TriangleBatchToDraw{};
    uint32_t previousMaterial = 0;
    bool previousJoinable = false;  // the previous command's material may be joined
    bool first = true;

    for (TrianglesCommand* command : queuedTriangleCommands_) {
        const unsigned vertexCount = command->getVertexCount();
        const unsigned indexCount = command->getIndexCount();

        // Stage the vertices, transformed to world positions here so that
        // commands with different transforms can share one draw.
        Vertex2D* staged = verts_.data() + filledVertex_;
        // The guard avoids handing memcpy a null pointer, which is undefined even for zero bytes.
        if (vertexCount > 0) std::memcpy(staged, command->getVertices(), vertexCount * sizeof(Vertex2D));
        const float* m = command->getModelView().m;
        for (unsigned i = 0; i < vertexCount; ++i) {
            Vec3& p = staged[i].vertices;
            // The old coordinates are copied first because p.x is overwritten before p.y and p.z
            // are computed from it.
            const float x = p.x, y = p.y, z = p.z;
            // The matrix is column-major with the translation in m[12] to m[14]; its fourth row is
            // not used. With scale 2, no rotation and m[12] = 10, an x of 3 becomes 16.
            p.x = m[0] * x + m[4] * y + m[8] * z + m[12];
            p.y = m[1] * x + m[5] * y + m[9] * z + m[13];
            p.z = m[2] * x + m[6] * y + m[10] * z + m[14];
        }
        const unsigned short* source = command->getIndices();
        unsigned short* target = indices_.data() + filledIndex_;
        // A command's indices count from its own first vertex, so they are moved past the vertices
        // staged before it. After one quad the shift is 4, and 0, 1, 2 become 4, 5, 6. Since
        // indices have 16 bits, the staging array must not exceed 65536 vertices.
        const auto shift = static_cast<unsigned short>(filledVertex_);
        for (unsigned i = 0; i < indexCount; ++i) target[i] = static_cast<unsigned short>(source[i] + shift);
        filledVertex_ += static_cast<int>(vertexCount);
        filledIndex_ += static_cast<int>(indexCount);

        // A command that skips batching is kept apart on both sides: it does not join its
        // predecessor, and its successor does not join it.
        const bool joins =
            !command->isSkipBatching() && previousJoinable && command->getMaterialID() == previousMaterial;
        if (first || joins) {
            triBatchesToDraw_[batchesTotal].indicesToDraw += indexCount;
            // The latest command stands for the whole batch in the draw below, which works because
            // the material ids are equal.
            triBatchesToDraw_[batchesTotal].command = command;
        } else {
            ++batchesTotal;
            const TriangleBatchToDraw& previous = triBatchesToDraw_[batchesTotal - 1];
            triBatchesToDraw_[batchesTotal] =
                TriangleBatchToDraw{command, indexCount, previous.offset + previous.indicesToDraw};
        }
        first = false;
        previousMaterial = command->getMaterialID();
        previousJoinable = !command->isSkipBatching();

        // The next command may open slot batchesTotal + 1, so the array has to grow before that
        // write. Resizing can move the elements, hence it comes after the last use of the
        // reference to the previous batch.
        if (batchesTotal + 1 >= static_cast<int>(triBatchesToDraw_.size())) {
            triBatchesToDraw_.resize(static_cast<std::size_t>(triBatchesToDraw_.size() * 1.4));
        }
    }
    // Turns the index of the last batch into the number of batches.
    ++batchesTotal;

    vertexBuffer_->updateSubData(verts_.data(), 0,
                                 static_cast<std::size_t>(filledVertex_) * sizeof(Vertex2D));
    indexBuffer_->updateSubData(indices_.data(), 0,
                                static_cast<std::size_t>(filledIndex_) * sizeof(unsigned short));

    for (int i = 0; i < batchesTotal; ++i) {
        const TriangleBatchToDraw& batch = triBatchesToDraw_[i];
        beginRenderPass(batch.command);
        commandBuffer_->setVertexBuffer(vertexBuffer_.get());
        commandBuffer_->setIndexBuffer(indexBuffer_.get());
        commandBuffer_->setProgramState(batch.command->getPipelineDescriptor().programState);
        // Batch offsets count indices while the draw call gets bytes: offset 12 is passed as 24.
        commandBuffer_->drawElements(backend::PrimitiveType::Triangle, backend::IndexFormat::U_SHORT,
                                     batch.indicesToDraw, batch.offset * sizeof(unsigned short));
        commandBuffer_->endRenderPass();
        ++drawnBatches_;
        // Adds indices rather than distinct vertices, so a quad counts as 6.
        drawnVertices_ += batch.indicesToDraw;
    }

    queuedTriangleCommands_.clear();
}

void Renderer::drawCustomCommand(RenderCommand* command) {
    auto* custom = static_cast<CustomCommand*>(command);
    // Runs before the pass begins, so state it sets through the renderer already applies to this
    // draw. The after-callback runs once the pass has ended and can put that state back.
    if (custom->getBeforeCallback()) custom->getBeforeCallback()();

    beginRenderPass(command);
    commandBuffer_->setVertexBuffer(custom->getVertexBuffer());
    commandBuffer_->setProgramState(custom->getPipelineDescriptor().programState);
    commandBuffer_->setLineWidth(custom->getLineWidth());
    if (custom->getDrawType() == CustomCommand::DrawType::ELEMENT) {
        commandBuffer_->setIndexBuffer(custom->getIndexBuffer());
        commandBuffer_->drawElements(custom->getPrimitiveType(), custom->getIndexFormat(),
                                     custom->getIndexDrawCount(), custom->getIndexDrawOffset());
        drawnVertices_ += static_cast<unsigned>(custom->getIndexDrawCount());
    } else {
        commandBuffer_->drawArrays(custom->getPrimitiveType(), custom->getVertexDrawStart(),
                                   custom->getVertexDrawCount());
        drawnVertices_ += static_cast<unsigned>(custom->getVertexDrawCount());
    }
    ++drawnBatches_;
    commandBuffer_->endRenderPass();

    if (custom->getAfterCallback()) custom->getAfterCallback()();
}

// Sends the recorded state anew for each draw, so a setter called between draws takes effect at
// the next one. The caller binds buffers and program state afterwards and must end the pass.
void Renderer::beginRenderPass(RenderCommand* command) {
    commandBuffer_->beginRenderPass(renderPassDescriptor_);
    commandBuffer_->setViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    commandBuffer_->setCullMode(cullMode_);
    commandBuffer_->setWinding(winding_);
    commandBuffer_->setScissorRect(scissorEnabled_, scissorRect_.x, scissorRect_.y, scissorRect_.width,
                                   scissorRect_.height);
    renderPipeline_->update(command->getPipelineDescriptor(), renderPassDescriptor_);
    if (renderPassDescriptor_.depthTestEnabled || renderPassDescriptor_.stencilTestEnabled) {
        commandBuffer_->setDepthStencilState(
            backend::Device::instance()->createDepthStencilState(depthStencilDescriptor_));
    } else {
        commandBuffer_->setDepthStencilState(nullptr);
    }
    commandBuffer_->setStencilReferenceValue(stencilReferenceValue_);
}

// ------------------------------------------------------------ state

void Renderer::setViewPort(int x, int y, unsigned width, unsigned height) {
    viewport_ = Viewport{x, y, width, height};
}

// Both descriptors must agree: renderPassDescriptor_ decides in beginRenderPass() whether a
// depth-stencil state is set at all, and depthStencilDescriptor_ is what that state is created
// from. The stencil test below works the same way.
void Renderer::setDepthTest(bool enabled) {
    depthStencilDescriptor_.depthTestEnabled = enabled;
    renderPassDescriptor_.depthTestEnabled = enabled;
}

void Renderer::setStencilTest(bool enabled) {
    depthStencilDescriptor_.stencilTestEnabled = enabled;
    renderPassDescriptor_.stencilTestEnabled = enabled;
}

void Renderer::setStencilCompareFunction(backend::CompareFunction function, unsigned reference,
                                         unsigned readMask) {
    depthStencilDescriptor_.frontFaceStencil.stencilCompareFunction = function;
    depthStencilDescriptor_.backFaceStencil.stencilCompareFunction = function;
    depthStencilDescriptor_.frontFaceStencil.readMask = readMask;
    depthStencilDescriptor_.backFaceStencil.readMask = readMask;
    // The reference value is not part of the descriptor; beginRenderPass() sends it separately.
    stencilReferenceValue_ = reference;
}

void Renderer::setStencilOperation(backend::StencilOperation stencilFailure,
                                   backend::StencilOperation depthFailure, backend::StencilOperation pass) {
    for (backend::StencilDescriptor* face :
         {&depthStencilDescriptor_.frontFaceStencil, &depthStencilDescriptor_.backFaceStencil}) {
        face->stencilFailureOperation = stencilFailure;
        face->depthFailureOperation = depthFailure;
        face->depthStencilPassOperation = pass;
    }
}

void Renderer::setStencilWriteMask(unsigned mask) {
    depthStencilDescriptor_.frontFaceStencil.writeMask = mask;
    depthStencilDescriptor_.backFaceStencil.writeMask = mask;
}

void Renderer::setScissorRect(float x, float y, float width, float height) {
    scissorRect_ = ScissorRect{x, y, width, height};
}

// Saves depth test, depth write and cull mode; stencil, scissor and viewport changes outlast
// popStateBlock(). Blocks form a stack because groups can contain groups.
void Renderer::pushStateBlock() {
    stateBlockStack_.push_back(StateBlock{getDepthTest(), getDepthWrite(), cullMode_});
}

void Renderer::popStateBlock() {
    if (stateBlockStack_.empty()) return;
    const StateBlock block = stateBlockStack_.back();
    stateBlockStack_.pop_back();
    setDepthTest(block.depthTest);
    setDepthWrite(block.depthWrite);
    setCullMode(block.cullMode);
}

// ------------------------------------------------------------ culling

bool Renderer::checkVisibility(const Mat4& modelView, const Size& size) const {
    // Instead of intersecting two rectangles, this grows the visible one by the node's half
    // extents and tests the node's centre against it.
    const RenderCamera* camera = RenderCamera::visiting();
    if (camera == nullptr || !camera->isRunningSceneDefault()) return true;

    Rect visible = camera->visibleRect();
    const Size window = camera->windowSizeInPoints();

    const float hx = size.width / 2;
    const float hy = size.height / 2;
    const float* m = modelView.m;
    // The centre in world space, then in window points.
    Vec4 centre(m[0] * hx + m[4] * hy + m[12], m[1] * hx + m[5] * hy + m[13], m[2] * hx + m[6] * hy + m[14],
                m[3] * hx + m[7] * hy + m[15]);
    centre = camera->viewProjection() * centre;
    // Perspective divide, skipped at w = 0 to avoid dividing by zero.
    if (centre.w != 0.0f) {
        centre.x /= centre.w;
        centre.y /= centre.w;
    }
    // Maps -1 to 1 onto the window: 0.5 on a width of 800 gives 1.5 * 0.5 * 800 = 600.
    const float x = (centre.x + 1.0f) * 0.5f * window.width;
    const float y = (centre.y + 1.0f) * 0.5f * window.height;

    // Half the size of the upright box around the transformed node, found as the farther reach of
    // its two diagonals on each axis. A 100 x 50 node turned by 90 degrees gives ex = 25 and ey =
    // 50.
    const float ex = std::max(std::fabs(m[0] * hx - m[4] * hy), std::fabs(m[0] * hx + m[4] * hy));
    const float ey = std::max(std::fabs(m[1] * hx - m[5] * hy), std::fabs(m[1] * hx + m[5] * hy));
    visible.origin.x -= ex;
    visible.origin.y -= ey;
    // The origin has moved back by ex, so the width needs twice that to grow on the far side as
    // well.
    visible.size.width += ex * 2;
    visible.size.height += ey * 2;
    return visible.containsPoint(Vec2(x, y));
}

}  // namespace engine
