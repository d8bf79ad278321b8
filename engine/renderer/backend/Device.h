#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

class Buffer;
class CommandBuffer;
class DepthStencilState;
class Program;
class RenderPipeline;
class ShaderModule;
class TextureBackend;

// Creates every GPU object. One per process, made on first use of
// instance(): a GL device by default (made with the GL context current: it
// reads the GPU limits then), or the null device once useNull() chose it.
// The new* functions hand one reference to the caller.
class Device : public Ref {
public:
    static Device* instance();
    // Releases the device; the next instance() makes a fresh one of the
    // same kind.
    static void destroyInstance();
    // From now on instance() makes a NullDevice, which needs no GL context.
    // Refused (false, with a log line) while a GL device exists: objects of
    // two kinds of device must never meet. The choice lasts for the process.
    static bool useNull();
    static bool usesNull();
    // The GL state the window turns on once its context is current: point
    // size from vertex programs and, when the framebuffer has samples,
    // multisampling. Issues no drawing call; nothing with the null device.
    static void prepareContext(bool multisampling);
    // What the current frame has drawn into the window's back buffer so far
    // (call it before the swap): width x height RGBA pixels, top row first.
    // The window shows this picture while it maps, before its first swap
    // reaches the screen. Leaves the framebuffer bindings as it found them.
    // Empty with the null device.
    static std::vector<uint8_t> readWindowBackBuffer(int width, int height);

    virtual CommandBuffer* newCommandBuffer() = 0;
    virtual Buffer* newBuffer(std::size_t size, BufferType type, BufferUsage usage) = 0;
    // Type 2D gives a 2D texture, cube a cube map; null otherwise.
    virtual TextureBackend* newTexture(const TextureDescriptor& descriptor) = 0;
    // Autoreleased.
    virtual DepthStencilState* createDepthStencilState(const DepthStencilDescriptor& descriptor) = 0;
    virtual RenderPipeline* newRenderPipeline() = 0;
    virtual void setFrameBufferOnly(bool frameBufferOnly) = 0;
    virtual Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) = 0;

    // Null when the device information could not be read.
    DeviceInfo* getDeviceInfo() const { return deviceInfo_.get(); }

protected:
    friend class ShaderCache;
    // Compiles one stage; only the shader cache calls it, so that equal
    // sources share one module.
    virtual ShaderModule* newShaderModule(ShaderStage stage, const std::string& source) = 0;

    std::unique_ptr<DeviceInfo> deviceInfo_;
};

}  // namespace backend
}  // namespace engine
