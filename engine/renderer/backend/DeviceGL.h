/*
 * Declares the device that instance() makes unless the null device was chosen; its factory
 * functions return the GL classes behind the backend interfaces.
 */
#pragma once

#include "engine/renderer/backend/Device.h"

namespace engine {
namespace backend {

class DeviceGL : public Device {
public:
    // Reads the GPU limits, so the GL context must already be current.
    DeviceGL();
    ~DeviceGL() override;

    CommandBuffer* newCommandBuffer() override;
    Buffer* newBuffer(std::size_t size, BufferType type, BufferUsage usage) override;
    TextureBackend* newTexture(const TextureDescriptor& descriptor) override;
    DepthStencilState* createDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    RenderPipeline* newRenderPipeline() override;
    // The flag is ignored: nothing in the GL device depends on it.
    void setFrameBufferOnly(bool) override {}
    Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) override;

protected:
    ShaderModule* newShaderModule(ShaderStage stage, const std::string& source) override;
};

}  // namespace backend
}  // namespace engine
