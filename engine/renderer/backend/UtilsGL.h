#pragma once

#include <GL/glew.h>

#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// The GL meaning of the backend's enumerations. Unknown values give the
// first entry of each table's GL namesakes (documented per function).
class UtilsGL {
public:
    static GLenum toGLBufferTarget(BufferType type);   // unknown: array buffer
    static GLenum toGLBufferUsage(BufferUsage usage);  // unknown: static draw
    // GL_FLOAT, GL_INT or GL_UNSIGNED_BYTE; the formats without a GL form give GL_INT.
    static GLenum toGLAttributeType(VertexFormat format);
    // Components per vertex; 0 for the formats without a GL form.
    static GLint toGLComponentCount(VertexFormat format);
    static GLenum toGLPrimitiveType(PrimitiveType type);             // unknown: triangles
    static GLenum toGLIndexType(IndexFormat format);                 // unknown: 16-bit
    static GLenum toGLCullMode(CullMode mode);                       // front for 2, back otherwise
    static GLenum toGLFrontFace(Winding winding);                    // unknown: clockwise
    static GLenum toGLComparisonFunction(CompareFunction function);  // unknown: always
    static GLenum toGLStencilOperation(StencilOperation operation);  // unknown: keep
    static GLenum toGLBlendOperation(BlendOperation operation);      // unknown: add
    // 10 and 12 (constant alpha forms) and unknown values give one.
    static GLenum toGLBlendFactor(BlendFactor factor);
    // The internal format, format and type of a pixel format; formats
    // without a mapping keep GL_RGBA / GL_RGBA / GL_UNSIGNED_BYTE.
    static void toGLTypes(PixelFormat format, GLint& internalFormat, GLenum& glFormat, GLenum& type,
                          bool& isCompressed);
    // Filters: 0 nearest, 1..5 the mipmap and linear forms (see Types.h).
    static GLint toGLMagFilter(SamplerFilter filter);
    static GLint toGLMinFilter(SamplerFilter filter, bool hasMipmaps, bool isPow2);
    static GLint toGLAddressMode(SamplerAddressMode mode, bool isPow2);
};

}  // namespace backend
}  // namespace engine
