/*
 * Turns a stored depth and stencil descriptor into GL calls. The depth settings go first, then the
 * stencil ones, written once for both faces when the descriptors agree and face by face otherwise.
 * The reference values come in with the call, since they are not part of the descriptor.
 */
#include "engine/renderer/backend/DepthStencilStateGL.h"

#include <GL/glew.h>

#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

namespace {

void setStencilFace(GLenum face, const StencilDescriptor& stencil, unsigned int reference) {
    glStencilFuncSeparate(face, UtilsGL::toGLComparisonFunction(stencil.stencilCompareFunction),
                          static_cast<GLint>(reference), stencil.readMask);
    glStencilOpSeparate(face, UtilsGL::toGLStencilOperation(stencil.stencilFailureOperation),
                        UtilsGL::toGLStencilOperation(stencil.depthFailureOperation),
                        UtilsGL::toGLStencilOperation(stencil.depthStencilPassOperation));
    glStencilMaskSeparate(face, stencil.writeMask);
}

}  // namespace

void DepthStencilStateGL::apply(unsigned int stencilReferenceValueFront,
                                unsigned int stencilReferenceValueBack) const {
    if (descriptor_.depthTestEnabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // GL writes no depth while the depth test is off, so the mask and function set here matter
    // only with the test enabled.
    glDepthMask(descriptor_.depthWriteEnabled ? GL_TRUE : GL_FALSE);
    glDepthFunc(UtilsGL::toGLComparisonFunction(descriptor_.depthCompareFunction));

    if (!descriptor_.stencilTestEnabled) {
        glDisable(GL_STENCIL_TEST);
        // Returning here leaves the stencil function, operations and masks of the last stencil
        // state in GL; they stay without effect on draws until the test is enabled again.
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // The calls without a face argument set front and back together, here with the front reference
    // value.
    if (isBackFrontStencilEqual_) {
        const StencilDescriptor& front = descriptor_.frontFaceStencil;
        glStencilFunc(UtilsGL::toGLComparisonFunction(front.stencilCompareFunction),
                      static_cast<GLint>(stencilReferenceValueFront), front.readMask);
        glStencilOp(UtilsGL::toGLStencilOperation(front.stencilFailureOperation),
                    UtilsGL::toGLStencilOperation(front.depthFailureOperation),
                    UtilsGL::toGLStencilOperation(front.depthStencilPassOperation));
        glStencilMask(front.writeMask);
    } else {
        setStencilFace(GL_BACK, descriptor_.backFaceStencil, stencilReferenceValueBack);
        setStencilFace(GL_FRONT, descriptor_.frontFaceStencil, stencilReferenceValueFront);
    }
}

}  // namespace backend
}  // namespace engine
