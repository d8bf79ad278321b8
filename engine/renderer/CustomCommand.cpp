/*
 * Holds the buffers and draw ranges of one draw. Creating a buffer also sets its draw count to the
 * full capacity, and setVertexDrawInfo() or setIndexDrawInfo() can then narrow it, so the draw
 * info has to be set after the buffer is created.
 */
#include "engine/renderer/CustomCommand.h"

#include "engine/renderer/backend/Device.h"

namespace engine {

CustomCommand::CustomCommand() {
    type_ = Type::CUSTOM_COMMAND;
}

CustomCommand::~CustomCommand() = default;

void CustomCommand::init(float globalOrder) {
    globalOrder_ = globalOrder;
}

void CustomCommand::init(float globalOrder, const backend::BlendFunc& blendFunc) {
    globalOrder_ = globalOrder;
    backend::BlendDescriptor& blend = pipelineDescriptor_.blendDescriptor;
    // The same factors apply to colour and alpha; the other init() leaves the blend settings as
    // they are.
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = blendFunc.dst;
}

void CustomCommand::createVertexBuffer(std::size_t vertexSize, std::size_t capacity, BufferUsage usage) {
    vertexBuffer_.reset();
    vertexCapacity_ = capacity;
    vertexDrawCount_ = capacity;
    vertexBuffer_ = RefPtr<backend::Buffer>::adopt(
        backend::Device::instance()->newBuffer(vertexSize * capacity, backend::BufferType::Vertex, usage));
}

void CustomCommand::createIndexBuffer(IndexFormat format, std::size_t capacity, BufferUsage usage) {
    indexBuffer_.reset();
    indexFormat_ = format;
    indexCapacity_ = capacity;
    indexDrawCount_ = capacity;
    // Six U_SHORT indices make a buffer of 6 * 2 = 12 bytes, six U_INT ones 24.
    indexSize_ = format == IndexFormat::U_INT ? 4 : 2;
    indexBuffer_ = RefPtr<backend::Buffer>::adopt(
        backend::Device::instance()->newBuffer(capacity * indexSize_, backend::BufferType::Index, usage));
}

void CustomCommand::updateVertexBuffer(const void* data, std::size_t offset, std::size_t length) {
    if (vertexBuffer_) vertexBuffer_->updateSubData(data, offset, length);
}

void CustomCommand::updateIndexBuffer(const void* data, std::size_t offset, std::size_t length) {
    if (indexBuffer_) indexBuffer_->updateSubData(data, offset, length);
}

// Leaves capacity, draw count and byte offset as they were, so call setIndexDrawInfo() afterwards
// to match the new index size.
void CustomCommand::setIndexBuffer(backend::Buffer* buffer, IndexFormat format) {
    indexBuffer_ = buffer;
    indexFormat_ = format;
    indexSize_ = format == IndexFormat::U_INT ? 4 : 2;
}

void CustomCommand::setVertexDrawInfo(std::size_t start, std::size_t count) {
    vertexDrawStart_ = start;
    vertexDrawCount_ = count;
}

void CustomCommand::setIndexDrawInfo(std::size_t start, std::size_t count) {
    // Index 6 in a U_SHORT buffer becomes byte offset 12. indexSize_ is 0 until an index buffer
    // has been created or set, so that comes first.
    indexDrawOffset_ = start * indexSize_;
    indexDrawCount_ = count;
}

}  // namespace engine
