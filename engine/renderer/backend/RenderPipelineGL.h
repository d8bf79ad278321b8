#pragma once

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/ProgramGL.h"
#include "engine/renderer/backend/RenderPipeline.h"

namespace engine {
namespace backend {

// Applies blending and the colour write mask at once and remembers the
// program of the descriptor's program state for the command buffer.
class RenderPipelineGL : public RenderPipeline {
public:
    void update(const PipelineDescriptor& pipelineDescriptor,
                const RenderPassDescriptor& renderPassDescriptor) override;

    ProgramGL* getProgram() const { return program_.get(); }

private:
    void updateBlendState(const BlendDescriptor& descriptor);

    RefPtr<ProgramGL> program_;
};

}  // namespace backend
}  // namespace engine
