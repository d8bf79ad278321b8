#pragma once

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/RenderPipeline.h"

namespace engine {
namespace backend {

// Remembers the program and blending of the next draws for the null
// command buffer, which records them with each draw.
class RenderPipelineNull : public RenderPipeline {
public:
    void update(const PipelineDescriptor& pipelineDescriptor,
                const RenderPassDescriptor& renderPassDescriptor) override;

    Program* getProgram() const { return program_.get(); }
    const BlendDescriptor& getBlendDescriptor() const { return blend_; }

private:
    RefPtr<Program> program_;
    BlendDescriptor blend_;
};

}  // namespace backend
}  // namespace engine
