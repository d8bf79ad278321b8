/*
 * Translates the backend's enumerations into GL constants through stateless lookups that make no
 * GL calls, so they need no current context. In the switches, the default arm serves one or more
 * valid values as well as unknown ones, so a newly added enumerator silently takes the fallback
 * until it gets its own case. Pixel formats yield four results at once, while the minification
 * filter and the address mode also depend on properties of the texture.
 */
#include "engine/renderer/backend/UtilsGL.h"

namespace engine {
namespace backend {

GLenum UtilsGL::toGLBufferTarget(BufferType type) {
    return type == BufferType::Index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

GLenum UtilsGL::toGLBufferUsage(BufferUsage usage) {
    return usage == BufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

// Gives the type of one component, which pairs with toGLComponentCount to describe an attribute:
// Float3 is GL_FLOAT here and 3 there.
GLenum UtilsGL::toGLAttributeType(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float4:
        case VertexFormat::Float3:
        case VertexFormat::Float2:
        case VertexFormat::Float:
            return GL_FLOAT;
        case VertexFormat::UByte4:
            return GL_UNSIGNED_BYTE;
        default:
            return GL_INT;
    }
}

GLint UtilsGL::toGLComponentCount(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float4:
        case VertexFormat::Int4:
        case VertexFormat::UByte4:
            return 4;
        case VertexFormat::Float3:
        case VertexFormat::Int3:
            return 3;
        case VertexFormat::Float2:
        case VertexFormat::Int2:
            return 2;
        case VertexFormat::Float:
        case VertexFormat::Int:
            return 1;
        default:
            // GL takes 1 to 4 components per attribute, so 0 marks a format that cannot be passed
            // on.
            return 0;
    }
}

GLenum UtilsGL::toGLPrimitiveType(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Point:
            return GL_POINTS;
        case PrimitiveType::Line:
            return GL_LINES;
        case PrimitiveType::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveType::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        default:
            return GL_TRIANGLES;
    }
}

GLenum UtilsGL::toGLIndexType(IndexFormat format) {
    return format == IndexFormat::U_INT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
}

GLenum UtilsGL::toGLCullMode(CullMode mode) {
    // None also comes out as GL_BACK, so whether culling is on at all has to be decided from the
    // mode, not from this result.
    return mode == CullMode::Front ? GL_FRONT : GL_BACK;
}

GLenum UtilsGL::toGLFrontFace(Winding winding) {
    return winding == Winding::CounterClockWise ? GL_CCW : GL_CW;
}

GLenum UtilsGL::toGLComparisonFunction(CompareFunction function) {
    switch (function) {
        case CompareFunction::Never:
            return GL_NEVER;
        case CompareFunction::Less:
            return GL_LESS;
        case CompareFunction::LessEqual:
            return GL_LEQUAL;
        case CompareFunction::Greater:
            return GL_GREATER;
        case CompareFunction::GreaterEqual:
            return GL_GEQUAL;
        case CompareFunction::Equal:
            return GL_EQUAL;
        case CompareFunction::NotEqual:
            return GL_NOTEQUAL;
        default:
            // Always shares this arm with unknown values, which therefore let fragments pass the
            // test.
            return GL_ALWAYS;
    }
}

GLenum UtilsGL::toGLStencilOperation(StencilOperation operation) {
    switch (operation) {
        case StencilOperation::Zero:
            return GL_ZERO;
        case StencilOperation::Replace:
            return GL_REPLACE;
        case StencilOperation::Invert:
            return GL_INVERT;
        case StencilOperation::IncrementWrap:
            return GL_INCR_WRAP;
        case StencilOperation::DecrementWrap:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

GLenum UtilsGL::toGLBlendOperation(BlendOperation operation) {
    switch (operation) {
        // Subtract is source minus destination and the reverse form is destination minus source:
        // weighted values of 0.75 and 0.25 give 0.5 and -0.5, the latter clamped to 0 in an
        // unsigned normalised target.
        case BlendOperation::Subtract:
            return GL_FUNC_SUBTRACT;
        case BlendOperation::ReverseSubtract:
            return GL_FUNC_REVERSE_SUBTRACT;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum UtilsGL::toGLBlendFactor(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        // Scales colour by the smaller of source alpha and one minus destination alpha: 0.75 and
        // 0.75 give 0.25.
        case BlendFactor::SrcAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
        // The constant colour is the one set through glBlendColor, so the effect of this factor
        // depends on GL state outside this table.
        case BlendFactor::BlendColor:
            return GL_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

void UtilsGL::toGLTypes(PixelFormat format, GLint& internalFormat, GLenum& glFormat, GLenum& type,
                        bool& isCompressed) {
    // Each output gets a value first, so the cases below set only what differs and nothing the
    // caller passed in survives.
    internalFormat = GL_RGBA;
    glFormat = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    isCompressed = false;
    switch (format) {
        case PixelFormat::RGBA8888:
            break;
        case PixelFormat::RGB888:
            internalFormat = GL_RGB;
            glFormat = GL_RGB;
            break;
        case PixelFormat::RGB565:
            internalFormat = GL_RGB;
            glFormat = GL_RGB;
            // A pixel is one 16-bit value of 5 + 6 + 5 bits, so an upload reads 2 bytes per pixel
            // instead of 3.
            type = GL_UNSIGNED_SHORT_5_6_5;
            break;
        case PixelFormat::A8:
            // Samples as (0, 0, 0, a), so a shader has to read the alpha channel.
            internalFormat = GL_ALPHA;
            glFormat = GL_ALPHA;
            break;
        case PixelFormat::I8:
            // Samples as (l, l, l, 1); the two-channel form below puts its second byte in alpha
            // instead of 1.
            internalFormat = GL_LUMINANCE;
            glFormat = GL_LUMINANCE;
            break;
        case PixelFormat::AI88:
            internalFormat = GL_LUMINANCE_ALPHA;
            glFormat = GL_LUMINANCE_ALPHA;
            break;
        case PixelFormat::RGBA4444:
            // Only the type changes: four 4-bit channels share one 16-bit value, and the channel
            // layout is still RGBA.
            type = GL_UNSIGNED_SHORT_4_4_4_4;
            break;
        case PixelFormat::RGB5A1:
            type = GL_UNSIGNED_SHORT_5_5_5_1;
            break;
        // The compressed cases change just the internal format and the flag; glFormat and type
        // keep their defaults and do not describe the block data. TextureCubeGL refuses face
        // uploads when the flag is set.
        case PixelFormat::S3TC_DXT1:
            internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            isCompressed = true;
            break;
        case PixelFormat::S3TC_DXT3:
            internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            isCompressed = true;
            break;
        case PixelFormat::S3TC_DXT5:
            internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            isCompressed = true;
            break;
        case PixelFormat::D24S8:
            // Depth takes 24 bits and stencil 8 of one 32-bit value, so the format and type have
            // to be this matching pair.
            internalFormat = GL_DEPTH24_STENCIL8;
            glFormat = GL_DEPTH_STENCIL;
            type = GL_UNSIGNED_INT_24_8;
            break;
        default:
            break;
    }
}

GLint UtilsGL::toGLMagFilter(SamplerFilter filter) {
    // Magnification has no mipmap forms in GL, so values other than Nearest, even
    // NearestMipmapNearest, become linear.
    return filter == SamplerFilter::Nearest ? GL_NEAREST : GL_LINEAR;
}

// isPow2 matters only for a mipmapped texture: there, with a non-power-of-two size,
// LinearMipmapLinear gives GL_NEAREST while Linear stays GL_LINEAR. DontCare would come out as
// GL_LINEAR, so a caller that means to keep its current setting must test for it first, as
// TextureCubeGL does.
GLint UtilsGL::toGLMinFilter(SamplerFilter filter, bool hasMipmaps, bool isPow2) {
    // Mipmapped non-power-of-two textures cannot use the mipmap filters on
    // every GL 2.0 implementation: only plain linear survives.
    if (hasMipmaps && !isPow2) return filter == SamplerFilter::Linear ? GL_LINEAR : GL_NEAREST;
    switch (filter) {
        case SamplerFilter::Nearest:
            return GL_NEAREST;
        case SamplerFilter::NearestMipmapNearest:
            return GL_NEAREST_MIPMAP_NEAREST;
        case SamplerFilter::NearestMipmapLinear:
            return GL_NEAREST_MIPMAP_LINEAR;
        case SamplerFilter::LinearMipmapLinear:
            return GL_LINEAR_MIPMAP_LINEAR;
        case SamplerFilter::LinearMipmapNearest:
            return GL_LINEAR_MIPMAP_NEAREST;
        default:
            return GL_LINEAR;
    }
}

// A 100 x 64 texture, passed with isPow2 false, is clamped even when Repeat is asked for. DontCare
// clamps too, so it has to be filtered out before the call.
GLint UtilsGL::toGLAddressMode(SamplerAddressMode mode, bool isPow2) {
    // GL 2.0 on older hardware only wraps power-of-two textures.
    if (!isPow2) return GL_CLAMP_TO_EDGE;
    switch (mode) {
        case SamplerAddressMode::Repeat:
            return GL_REPEAT;
        case SamplerAddressMode::MirrorRepeat:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

}  // namespace backend
}  // namespace engine
