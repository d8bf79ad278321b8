#pragma once

#include <cstddef>
#include <functional>

#include "engine/base/RefPtr.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/backend/Buffer.h"

namespace engine {

// A draw with its own vertex and index buffers (progress bars, text). The
// command owns one reference to each buffer it created.
class CustomCommand : public RenderCommand {
public:
    enum class DrawType : int32_t { ELEMENT = 1, ARRAY = 2 };
    using PrimitiveType = backend::PrimitiveType;
    using IndexFormat = backend::IndexFormat;
    using BufferUsage = backend::BufferUsage;
    using CallBackFunc = std::function<void()>;

    CustomCommand();
    ~CustomCommand() override;

    void init(float globalOrder);
    // Also switches blending on with the function's factors.
    void init(float globalOrder, const backend::BlendFunc& blendFunc);

    // Replaces the vertex buffer with one of vertexSize x capacity bytes;
    // the vertex draw count becomes capacity.
    void createVertexBuffer(std::size_t vertexSize, std::size_t capacity, BufferUsage usage);
    // Replaces the index buffer; the index draw count becomes capacity.
    void createIndexBuffer(IndexFormat format, std::size_t capacity, BufferUsage usage);
    // Upload into the buffers made above (nothing without one).
    void updateVertexBuffer(const void* data, std::size_t offset, std::size_t length);
    void updateVertexBuffer(const void* data, std::size_t length) { updateVertexBuffer(data, 0, length); }
    void updateIndexBuffer(const void* data, std::size_t offset, std::size_t length);
    void updateIndexBuffer(const void* data, std::size_t length) { updateIndexBuffer(data, 0, length); }

    void setVertexBuffer(backend::Buffer* buffer) { vertexBuffer_ = buffer; }
    backend::Buffer* getVertexBuffer() const { return vertexBuffer_.get(); }
    void setIndexBuffer(backend::Buffer* buffer, IndexFormat format);
    backend::Buffer* getIndexBuffer() const { return indexBuffer_.get(); }

    void setVertexDrawInfo(std::size_t start, std::size_t count);
    std::size_t getVertexDrawStart() const { return vertexDrawStart_; }
    std::size_t getVertexDrawCount() const { return vertexDrawCount_; }
    void setIndexDrawInfo(std::size_t start, std::size_t count);
    // In bytes: the first index times the index size.
    std::size_t getIndexDrawOffset() const { return indexDrawOffset_; }
    std::size_t getIndexDrawCount() const { return indexDrawCount_; }

    void setDrawType(DrawType drawType) { drawType_ = drawType; }
    DrawType getDrawType() const { return drawType_; }
    void setPrimitiveType(PrimitiveType primitiveType) { primitiveType_ = primitiveType; }
    PrimitiveType getPrimitiveType() const { return primitiveType_; }
    IndexFormat getIndexFormat() const { return indexFormat_; }
    void setLineWidth(float width) { lineWidth_ = width; }
    float getLineWidth() const { return lineWidth_; }
    std::size_t getVertexCapacity() const { return vertexCapacity_; }
    std::size_t getIndexCapacity() const { return indexCapacity_; }

    void setBeforeCallback(const CallBackFunc& callback) { beforeCallback_ = callback; }
    const CallBackFunc& getBeforeCallback() const { return beforeCallback_; }
    void setAfterCallback(const CallBackFunc& callback) { afterCallback_ = callback; }
    const CallBackFunc& getAfterCallback() const { return afterCallback_; }

    // Kept for nodes that draw by hand; the renderer never calls it.
    CallBackFunc func;

private:
    RefPtr<backend::Buffer> vertexBuffer_;
    RefPtr<backend::Buffer> indexBuffer_;
    std::size_t vertexDrawStart_ = 0;
    std::size_t vertexDrawCount_ = 0;
    std::size_t indexDrawOffset_ = 0;
    std::size_t indexDrawCount_ = 0;
    DrawType drawType_ = DrawType::ELEMENT;
    PrimitiveType primitiveType_ = PrimitiveType::Triangle;
    IndexFormat indexFormat_ = IndexFormat::U_SHORT;
    float lineWidth_ = 0.0f;
    std::size_t indexSize_ = 0;
    std::size_t vertexCapacity_ = 0;
    std::size_t indexCapacity_ = 0;
    CallBackFunc beforeCallback_;
    CallBackFunc afterCallback_;
};

}  // namespace engine
