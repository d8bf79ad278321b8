#pragma once

#include <cstdint>
#include <string>

// The value types of the GL backend: enumerations stored in descriptors and
// commands (their numeric values are part of the engine's interface) and the
// plain descriptor records. No GL header here: the GL meaning of each value
// is resolved inside engine/renderer/backend/ alone.
namespace engine {
namespace backend {

enum class BufferType : int32_t { Vertex = 0, Index = 1 };
enum class BufferUsage : int32_t { Static = 0, Dynamic = 1 };
enum class ShaderStage : int32_t { Vertex = 0, Fragment = 1, VertexAndFragment = 2 };
enum class VertexFormat : int32_t {
    Float4 = 0,
    Float3 = 1,
    Float2 = 2,
    Float = 3,
    Int4 = 4,
    Int3 = 5,
    Int2 = 6,
    Int = 7,
    UShort4 = 8,  // no GL form here
    UShort2 = 9,  // no GL form here
    UByte4 = 10,
};
enum class PrimitiveType : int32_t { Point = 0, Line = 1, LineStrip = 2, Triangle = 3, TriangleStrip = 4 };
enum class IndexFormat : int32_t { U_SHORT = 0, U_INT = 1 };
enum class CullMode : int32_t { None = 0, Back = 1, Front = 2 };
enum class Winding : int32_t { ClockWise = 0, CounterClockWise = 1 };
enum class CompareFunction : int32_t {
    Never = 0,
    Less = 1,
    LessEqual = 2,
    Greater = 3,
    GreaterEqual = 4,
    Equal = 5,
    NotEqual = 6,
    Always = 7,
};
enum class StencilOperation : int32_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    Invert = 3,
    IncrementWrap = 4,
    DecrementWrap = 5,
};
enum class BlendOperation : int32_t { Add = 0, Subtract = 1, ReverseSubtract = 2 };
enum class BlendFactor : int32_t {
    Zero = 0,
    One = 1,
    SrcColor = 2,
    OneMinusSrcColor = 3,
    SrcAlpha = 4,
    OneMinusSrcAlpha = 5,
    DstColor = 6,
    OneMinusDstColor = 7,
    DstAlpha = 8,
    OneMinusDstAlpha = 9,
    ConstantAlpha = 10,  // becomes one
    SrcAlphaSaturate = 11,
    OneMinusConstantAlpha = 12,  // becomes one
    BlendColor = 13,
};
enum class SamplerFilter : int32_t {
    Nearest = 0,
    NearestMipmapNearest = 1,
    NearestMipmapLinear = 2,
    Linear = 3,
    LinearMipmapLinear = 4,
    LinearMipmapNearest = 5,
    DontCare = 6,  // leaves the current setting unchanged
};
enum class SamplerAddressMode : int32_t { Repeat = 0, MirrorRepeat = 1, ClampToEdge = 2, DontCare = 3 };
enum class TextureType : int32_t { Texture2D = 0, TextureCube = 1 };
enum class TextureUsage : int32_t { Read = 0, Write = 1, RenderTarget = 2 };

// Texture and image pixel formats (8-bit in records; -1 means none).
enum class PixelFormat : int8_t {
    None = -1,
    Automatic = 0,
    BGRA8888 = 1,
    RGBA8888 = 2,
    RGB888 = 3,
    RGB565 = 4,
    A8 = 5,
    I8 = 6,
    AI88 = 7,
    RGBA4444 = 8,
    RGB5A1 = 9,
    PVRTC4 = 10,
    PVRTC4A = 11,
    PVRTC2 = 12,
    PVRTC2A = 13,
    ETC = 14,
    S3TC_DXT1 = 15,
    S3TC_DXT3 = 16,
    S3TC_DXT5 = 17,
    ATC_RGB = 18,
    ATC_EXPLICIT_ALPHA = 19,
    ATC_INTERPOLATED_ALPHA = 20,
    MTL_ABGR4 = 21,
    MTL_B5G6R5 = 22,
    MTL_BGR5A1 = 23,
    D24S8 = 24,
};

// Bits per pixel of a format (0 for None, Automatic and unknown values).
int bitsPerPixel(PixelFormat format);

struct BlendDescriptor {
    uint8_t writeMask = 15;  // 1 red, 2 green, 4 blue, 8 alpha
    bool blendEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
};

// A pair of blend factors: what nodes store and commands take.
struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;

    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    static const BlendFunc DISABLE;                  // one, zero
    static const BlendFunc ALPHA_PREMULTIPLIED;      // one, one minus source alpha
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // source alpha, one minus source alpha
    static const BlendFunc ADDITIVE;                 // source alpha, one
};

class ProgramState;
class TextureBackend;

struct PipelineDescriptor {
    ProgramState* programState = nullptr;  // borrowed from the command that draws
    BlendDescriptor blendDescriptor;
};

struct StencilDescriptor {
    StencilOperation stencilFailureOperation = StencilOperation::Keep;
    StencilOperation depthFailureOperation = StencilOperation::Keep;
    StencilOperation depthStencilPassOperation = StencilOperation::Keep;
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    uint32_t readMask = 0;
    uint32_t writeMask = 0;

    bool operator==(const StencilDescriptor& o) const {
        return stencilFailureOperation == o.stencilFailureOperation &&
               depthFailureOperation == o.depthFailureOperation &&
               depthStencilPassOperation == o.depthStencilPassOperation &&
               stencilCompareFunction == o.stencilCompareFunction && readMask == o.readMask &&
               writeMask == o.writeMask;
    }
};

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::Less;
    bool depthWriteEnabled = false;
    bool depthTestEnabled = false;
    bool stencilTestEnabled = false;
    StencilDescriptor backFaceStencil;
    StencilDescriptor frontFaceStencil;
};

struct RenderPassDescriptor {
    float clearDepthValue = 0.0f;
    float clearStencilValue = 0.0f;
    float clearColorValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool needColorAttachment = true;
    bool depthTestEnabled = false;
    bool stencilTestEnabled = false;
    bool needClearColor = false;
    bool needClearDepth = false;
    bool needClearStencil = false;
    TextureBackend* depthAttachmentTexture = nullptr;
    TextureBackend* stencilAttachmentTexture = nullptr;
    TextureBackend* colorAttachmentsTexture = nullptr;
};

struct SamplerDescriptor {
    SamplerFilter magFilter = SamplerFilter::Linear;
    SamplerFilter minFilter = SamplerFilter::Linear;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
};

struct TextureDescriptor {
    TextureType textureType = TextureType::Texture2D;
    PixelFormat textureFormat = PixelFormat::RGBA8888;
    TextureUsage textureUsage = TextureUsage::Read;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    SamplerDescriptor samplerDescriptor;
};

// Where a uniform lives: location[0] is its GL location, location[1] its
// byte offset in the program state's uniform buffer (-1, -1 when absent).
struct UniformLocation {
    int location[2] = {-1, -1};
    ShaderStage shaderStage = ShaderStage::Vertex;

    bool isValid() const { return location[0] >= 0; }
    bool operator==(const UniformLocation& o) const {
        return location[0] == o.location[0] && location[1] == o.location[1] && shaderStage == o.shaderStage;
    }
};

struct UniformInfo {
    int count = 0;
    int location = -1;
    unsigned int type = 0;  // the GL type
    bool isArray = false;
    unsigned int size = 0;  // bytes of one element
    unsigned int bufferOffset = 0;
};

// The built-in programs of the program cache, by what they draw. Values are
// stored in programs and compared by the renderer's batching.
enum class ProgramType : int32_t {
    POSITION_COLOR_INSIDE_CIRCLE = 0,  // vertex colour inside the unit circle of the texture coordinate
    POSITION_COLOR_POINT_SIZE = 1,     // coloured points sized by the texture coordinate's x
    POSITION_COLOR = 2,
    POSITION = 3,  // solid u_color
    POSITION_UNIFORM_COLOR = 4,
    POSITION_TEXTURE = 5,
    POSITION_TEXTURE_COLOR = 6,  // sprites, menu images, buttons, progress bars
    POSITION_TEXTURE_COLOR_ALPHA_TEST = 7,
    LABEL_NORMAL = 8,  // TrueType text
    LABEL_OUTLINE_SHADOW = 9,
    LABEL_DISTANCE_FIELD_GLOW = 10,
    LABEL_DISTANCE_FIELD = 11,
    RADIAL_GRADIENT = 12,
    SEPARATE_ALPHA_TEXTURE = 13,  // colour texture plus an alpha texture
    SEPARATE_ALPHA_TEXTURE_GRAY = 14,
    GRAY_SCALE = 15,
    // 3D, terrain, skybox, clear and particle programs: not built by this engine.
    MESH_3D_POSITION = 16,
    MESH_3D_POSITION_TEXTURE = 17,
    MESH_3D_SKIN_POSITION_TEXTURE = 18,
    MESH_3D_POSITION_NORMAL = 19,
    MESH_3D_POSITION_NORMAL_TEXTURE = 20,
    MESH_3D_SKIN_POSITION_NORMAL_TEXTURE = 21,
    MESH_3D_POSITION_BUMPED_NORMAL_TEXTURE = 22,
    MESH_3D_SKIN_POSITION_BUMPED_NORMAL_TEXTURE = 23,
    PARTICLE_TEXTURE_3D = 24,
    PARTICLE_COLOR_3D = 25,
    SKYBOX_3D = 26,
    TERRAIN_3D = 27,
    LINE_COLOR_3D = 28,
    CAMERA_CLEAR = 29,
    CUSTOM_PROGRAM = 30,  // any program not made by the program cache
};
constexpr int kBuiltinProgramCount = 30;

// Uniforms and attributes whose locations every program resolves at link time.
enum class BuiltinUniform : int32_t {
    MVP_MATRIX = 0,    // u_MVPMatrix
    TEXTURE = 1,       // u_texture
    TEXTURE1 = 2,      // u_texture1
    TEXT_COLOR = 3,    // u_textColor
    EFFECT_COLOR = 4,  // u_effectColor
    EFFECT_TYPE = 5,   // u_effectType
    COUNT = 6,
};
enum class BuiltinAttribute : int32_t {
    POSITION = 0,  // a_position
    COLOR = 1,     // a_color
    TEXCOORD = 2,  // a_texCoord
    COUNT = 3,
};

// One active vertex attribute of a linked program.
struct AttributeBindInfo {
    std::string attributeName;
    int location = -1;
    int size = 0;           // bytes of one element times the array count
    unsigned int type = 0;  // the GL type
};

}  // namespace backend
}  // namespace engine
