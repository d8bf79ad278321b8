#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// The program and blending of the next draws. Made by
// Device::newRenderPipeline (one reference to the caller) and updated by
// the renderer before each render pass.
class RenderPipeline : public Ref {
public:
    virtual void update(const PipelineDescriptor& pipelineDescriptor,
                        const RenderPassDescriptor& renderPassDescriptor) = 0;
};

}  // namespace backend
}  // namespace engine
