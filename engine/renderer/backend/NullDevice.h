#pragma once

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/NullDeviceLog.h"

namespace engine {
namespace backend {

// A device that needs no GL context: its objects keep their descriptions
// and record what would have been drawn into one log (NullDeviceLog), which
// tests read and clear. Chosen with Device::useNull() before the device's
// first use.
class NullDevice : public Device {
public:
    NullDevice();
    ~NullDevice() override;

    // The log of the current device when it is a null device, else null.
    static NullDeviceLog* currentLog();

    CommandBuffer* newCommandBuffer() override;
    Buffer* newBuffer(std::size_t size, BufferType type, BufferUsage usage) override;
    TextureBackend* newTexture(const TextureDescriptor& descriptor) override;
    DepthStencilState* createDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    RenderPipeline* newRenderPipeline() override;
    void setFrameBufferOnly(bool) override {}
    Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) override;

    NullDeviceLog& log() const { return *log_; }

protected:
    ShaderModule* newShaderModule(ShaderStage stage, const std::string& source) override;

private:
    RefPtr<NullDeviceLog> log_;
};

}  // namespace backend
}  // namespace engine
