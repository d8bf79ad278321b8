/*
 * Copies each draw's program and blending out of the pipeline descriptor; without a program state
 * the program becomes null, replacing the earlier one.
 */
#include "engine/renderer/backend/RenderPipelineNull.h"

#include "engine/renderer/backend/ProgramState.h"

namespace engine {
namespace backend {

void RenderPipelineNull::update(const PipelineDescriptor& pipelineDescriptor, const RenderPassDescriptor&) {
    ProgramState* state = pipelineDescriptor.programState;
    program_ = state ? state->getProgram() : nullptr;
    blend_ = pipelineDescriptor.blendDescriptor;
}

}  // namespace backend
}  // namespace engine
