/*
 * Builds the null version of each backend object and ties them together through one log. Command
 * buffers and textures receive the log itself, while a program gets just an id drawn from it.
 * Buffers, pipelines, shader modules and depth states are made without it. Ownership matches the
 * GL device: the caller releases what new* returns, and depth states are autoreleased.
 */
#include "engine/renderer/backend/NullDevice.h"

#include "engine/renderer/backend/BufferNull.h"
#include "engine/renderer/backend/CommandBufferNull.h"
#include "engine/renderer/backend/DepthStencilStateNull.h"
#include "engine/renderer/backend/DeviceInfoNull.h"
#include "engine/renderer/backend/ProgramNull.h"
#include "engine/renderer/backend/RenderPipelineNull.h"
#include "engine/renderer/backend/ShaderModuleNull.h"
#include "engine/renderer/backend/Texture2DNull.h"
#include "engine/renderer/backend/TextureCubeNull.h"

namespace engine {
namespace backend {

// adopt() takes over the reference that new created; retaining it again would keep the log alive
// forever.
NullDevice::NullDevice() : log_(RefPtr<NullDeviceLog>::adopt(new NullDeviceLog())) {
    deviceInfo_ = std::make_unique<DeviceInfoNull>();
    // The result can be ignored, because this init() returns true in every case.
    deviceInfo_->init();
}

NullDevice::~NullDevice() = default;

NullDeviceLog* NullDevice::currentLog() {
    // This test makes the cast below valid: useNull() refuses while a GL device exists, so once
    // the flag is set instance() can only hold or make a NullDevice. If there is none yet, asking
    // for the log creates it.
    if (!Device::usesNull()) return nullptr;
    return &static_cast<NullDevice*>(Device::instance())->log();
}

CommandBuffer* NullDevice::newCommandBuffer() {
    return new CommandBufferNull(log_.get());
}

Buffer* NullDevice::newBuffer(std::size_t size, BufferType type, BufferUsage usage) {
    return new BufferNull(size, type, usage);
}

TextureBackend* NullDevice::newTexture(const TextureDescriptor& descriptor) {
    switch (descriptor.textureType) {
        case TextureType::Texture2D:
            return new Texture2DNull(log_.get(), descriptor);
        case TextureType::TextureCube:
            return new TextureCubeNull(log_.get(), descriptor);
        default:
            return nullptr;
    }
}

DepthStencilState* NullDevice::createDepthStencilState(const DepthStencilDescriptor& descriptor) {
    auto* state = new DepthStencilStateNull(descriptor);
    state->autorelease();
    return state;
}

RenderPipeline* NullDevice::newRenderPipeline() {
    return new RenderPipelineNull();
}

Program* NullDevice::newProgram(const std::string& vertexShader, const std::string& fragmentShader) {
    // Ids start at 1, which leaves 0 free to mean a draw without a program.
    return new ProgramNull(vertexShader, fragmentShader, log_->nextId());
}

ShaderModule* NullDevice::newShaderModule(ShaderStage stage, const std::string& source) {
    return new ShaderModuleNull(stage, source);
}

}  // namespace backend
}  // namespace engine
