/*
 * Puts the blending and colour mask of a pipeline descriptor into GL's global state and records
 * the program for the draws that follow. The program is not bound here, and the render pass
 * descriptor is not used.
 */
#include "engine/renderer/backend/RenderPipelineGL.h"

#include <GL/glew.h>

#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

void RenderPipelineGL::update(const PipelineDescriptor& pipelineDescriptor, const RenderPassDescriptor&) {
    ProgramState* state = pipelineDescriptor.programState;
    // The cast is unchecked and needs a program made by the GL device. A null state clears the
    // program of the previous update.
    program_ = state ? static_cast<ProgramGL*>(state->getProgram()) : nullptr;
    updateBlendState(pipelineDescriptor.blendDescriptor);
}

void RenderPipelineGL::updateBlendState(const BlendDescriptor& descriptor) {
    if (descriptor.blendEnabled) {
        glEnable(GL_BLEND);
        glBlendEquationSeparate(UtilsGL::toGLBlendOperation(descriptor.rgbBlendOperation),
                                UtilsGL::toGLBlendOperation(descriptor.alphaBlendOperation));
        glBlendFuncSeparate(UtilsGL::toGLBlendFactor(descriptor.sourceRGBBlendFactor),
                            UtilsGL::toGLBlendFactor(descriptor.destinationRGBBlendFactor),
                            UtilsGL::toGLBlendFactor(descriptor.sourceAlphaBlendFactor),
                            UtilsGL::toGLBlendFactor(descriptor.destinationAlphaBlendFactor));
    } else {
        // GL keeps blending enabled across draws, so it must be switched off explicitly.
        glDisable(GL_BLEND);
    }
    // Applied whether or not blending is on. Bits 1, 2, 4 and 8 enable red, green, blue and alpha,
    // so a mask of 7 writes colour and leaves alpha untouched.
    const uint8_t mask = descriptor.writeMask;
    glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE,
                (mask & 4) ? GL_TRUE : GL_FALSE, (mask & 8) ? GL_TRUE : GL_FALSE);
}

}  // namespace backend
}  // namespace engine
