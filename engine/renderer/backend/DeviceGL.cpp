/*
 * Builds the GL version of each backend object. The constructor reads the GPU limits, so a GL
 * context must be current by then. The new* functions return objects the caller must release,
 * while depth and stencil states come back autoreleased. Programs and shader modules are made by
 * separate calls, the latter reserved for the shader cache.
 */
#include "engine/renderer/backend/DeviceGL.h"

#include "engine/renderer/backend/BufferGL.h"
#include "engine/renderer/backend/CommandBufferGL.h"
#include "engine/renderer/backend/DepthStencilStateGL.h"
#include "engine/renderer/backend/DeviceInfoGL.h"
#include "engine/renderer/backend/ProgramGL.h"
#include "engine/renderer/backend/RenderPipelineGL.h"
#include "engine/renderer/backend/ShaderModuleGL.h"
#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/backend/TextureCubeGL.h"

namespace engine {
namespace backend {

DeviceGL::DeviceGL() {
    deviceInfo_ = std::make_unique<DeviceInfoGL>();
    // init() fails when GL reports no version string. Dropping the object makes getDeviceInfo()
    // return null, so callers can tell unknown limits from real ones.
    if (!deviceInfo_->init()) deviceInfo_.reset();
}

DeviceGL::~DeviceGL() = default;

CommandBuffer* DeviceGL::newCommandBuffer() {
    return new CommandBufferGL();
}

Buffer* DeviceGL::newBuffer(std::size_t size, BufferType type, BufferUsage usage) {
    return new BufferGL(size, type, usage);
}

TextureBackend* DeviceGL::newTexture(const TextureDescriptor& descriptor) {
    switch (descriptor.textureType) {
        case TextureType::Texture2D:
            return new Texture2DGL(descriptor);
        case TextureType::TextureCube:
            return new TextureCubeGL(descriptor);
        // Callers have to check for null, as a type that is neither 2D nor cube creates nothing.
        default:
            return nullptr;
    }
}

DepthStencilState* DeviceGL::createDepthStencilState(const DepthStencilDescriptor& descriptor) {
    auto* state = new DepthStencilStateGL(descriptor);
    // The autorelease pool takes over the reference from new, so a caller that keeps the state
    // must retain it.
    state->autorelease();
    return state;
}

RenderPipeline* DeviceGL::newRenderPipeline() {
    return new RenderPipelineGL();
}

Program* DeviceGL::newProgram(const std::string& vertexShader, const std::string& fragmentShader) {
    return new ProgramGL(vertexShader, fragmentShader);
}

ShaderModule* DeviceGL::newShaderModule(ShaderStage stage, const std::string& source) {
    return new ShaderModuleGL(stage, source);
}

}  // namespace backend
}  // namespace engine
