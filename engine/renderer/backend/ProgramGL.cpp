/*
 * Links two shader modules into a GL program and reads back what the linker kept, so that uniform
 * values can be packed into one byte buffer. The constructor runs in a fixed order: fetch modules,
 * link, fill the uniform table, then resolve the built-in names from it. A program_ of 0 marks
 * failure, and the later steps and queries test it before calling GL. Built-in enums are answered
 * from arrays, uniform names from the table, and attribute names by asking GL.
 */
#include "engine/renderer/backend/ProgramGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/StandardStream.h"
#include "engine/renderer/backend/ShaderCache.h"

namespace engine {
namespace backend {

namespace {

// Passed to GL as the buffer size, which includes the terminator, so a longer name arrives cut
// short. The arrays that receive names have one extra zeroed byte.
constexpr GLsizei kMaxNameLength = 256;

}  // namespace

ProgramGL::ProgramGL(const std::string& vertexShader, const std::string& fragmentShader)
    : Program(vertexShader, fragmentShader) {
    // 0 is a valid attribute location, so absence needs -1.
    builtinAttributes_.fill(-1);
    ShaderCache* cache = ShaderCache::getInstance();
    // These casts are unchecked and need the cache to return GL modules, which holds only while
    // the GL device is the one in use.
    vertexModule_ = static_cast<ShaderModuleGL*>(cache->newVertexShaderModule(vertexShader_));
    fragmentModule_ = static_cast<ShaderModuleGL*>(cache->newFragmentShaderModule(fragmentShader_));
    compileProgram();
    computeUniformInfos();
    computeBuiltinLocations();
}

ProgramGL::~ProgramGL() {
    // Deleting needs the GL context to be current, so the last reference must be dropped before
    // the context goes away.
    if (program_ != 0) glDeleteProgram(program_);
}

void ProgramGL::compileProgram() {
    if (!vertexModule_ || !fragmentModule_) return;
    const GLuint vertexShader = vertexModule_->getShader();
    const GLuint fragmentShader = fragmentModule_->getShader();
    // A shader handle of 0 means the module did not compile; program_ then keeps its initial 0.
    if (vertexShader == 0 || fragmentShader == 0) return;

    program_ = glCreateProgram();
    if (program_ == 0) return;
    glAttachShader(program_, vertexShader);
    glAttachShader(program_, fragmentShader);
    glLinkProgram(program_);

    GLint status = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    // Success ends here; everything below reports the failure and resets the handle.
    if (status == GL_TRUE) return;

    engine::StandardStream::output().write(
        "engine: ERROR: engine::backend::ProgramGL::compileProgram: failed to link program \n");
    GLint logLength = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length counts the terminator. At least one zeroed element is kept so that
    // info.data() is a valid empty string when the driver has no log.
    std::vector<GLchar> info(static_cast<std::size_t>(logLength > 0 ? logLength : 1), '\0');
    if (logLength > 0) glGetProgramInfoLog(program_, logLength, nullptr, info.data());
    log("engine: program link log: %s", info.data());
    glDeleteProgram(program_);
    // The steps after linking test this for 0. Left unchanged, they would query a deleted program
    // and the destructor would delete it again.
    program_ = 0;
}

// Sizes are tightly packed, without the padding of std140 blocks: a vec3 takes 12 bytes and a mat3
// takes 9 floats, 36 bytes. A sampler takes 4 because its value is an int texture unit.
// ProgramNull keeps the same sizes in its own table, so change both together.
unsigned int ProgramGL::elementSize(GLenum type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            return 4;
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            return 8;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            return 12;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
            return 16;
        case GL_FLOAT_MAT3:
            return 36;
        case GL_FLOAT_MAT4:
            return 64;
        default:
            return 0;
    }
}

void ProgramGL::computeUniformInfos() {
    if (program_ == 0) return;
    GLint count = 0;
    glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar name[kMaxNameLength + 1] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        glGetActiveUniform(program_, static_cast<GLuint>(i), kMaxNameLength, &length, &arraySize, &type,
                           name);

        UniformInfo info;
        // Arrays are reported as "name[0]"; the table keys them by the bare name.
        if (length > 3) {
            // The shortest array name, such as "a[0]", has four characters, which is why shorter
            // names skip this search.
            if (char* bracket = std::strrchr(name, '[')) {
                *bracket = '\0';
                info.isArray = true;
            }
        }
        info.count = arraySize;
        info.type = type;
        // The trimmed name works here because GL resolves a bare array name to its first element.
        info.location = glGetUniformLocation(program_, name);
        info.size = elementSize(type);
        // Offsets are the running total of the bytes before this uniform. For a mat4, a vec4[2]
        // and a sampler2D in that order they are 0, 64 and 96, and the buffer ends at 100 bytes. A
        // type of size 0 gets offset 0 and adds nothing.
        info.bufferOffset = info.size == 0 ? 0 : static_cast<unsigned int>(uniformBufferSize_);
        uniformBufferSize_ += static_cast<std::size_t>(arraySize) * info.size;
        // Kept as an exclusive bound: a highest location of 3 gives 4. With no active uniforms it
        // stays -1.
        maxLocation_ = std::max(maxLocation_, info.location + 1);
        uniformInfos_[name] = info;
    }
}

// Must follow computeUniformInfos(), because the uniform half reads that table. A built-in name
// the shaders do not use is recorded as absent.
void ProgramGL::computeBuiltinLocations() {
    for (int i = 0; i < static_cast<int>(BuiltinAttribute::COUNT); ++i) {
        builtinAttributes_[i] = getAttributeLocation(builtinAttributeName(static_cast<BuiltinAttribute>(i)));
    }
    for (int i = 0; i < static_cast<int>(BuiltinUniform::COUNT); ++i) {
        builtinUniforms_[i] = getUniformLocation(builtinUniformName(static_cast<BuiltinUniform>(i)));
    }
}

UniformLocation ProgramGL::getUniformLocation(BuiltinUniform name) const {
    const int index = static_cast<int>(name);
    if (index < 0 || index >= static_cast<int>(BuiltinUniform::COUNT)) return UniformLocation();
    return builtinUniforms_[index];
}

UniformLocation ProgramGL::getUniformLocation(const std::string& name) const {
    UniformLocation location;
    auto it = uniformInfos_.find(name);
    if (it == uniformInfos_.end()) return location;
    // The pair carries the GL location first and the byte offset second;
    // ProgramState::setUniform() writes at the second.
    location.location[0] = it->second.location;
    location.location[1] = static_cast<int>(it->second.bufferOffset);
    return location;
}

int ProgramGL::getAttributeLocation(BuiltinAttribute name) const {
    const int index = static_cast<int>(name);
    if (index < 0 || index >= static_cast<int>(BuiltinAttribute::COUNT)) return -1;
    return builtinAttributes_[index];
}

int ProgramGL::getAttributeLocation(const std::string& name) const {
    if (program_ == 0) return -1;
    return glGetAttribLocation(program_, name.c_str());
}

// Asks GL again on each call and builds a new map, so it needs a current context and is better not
// called per draw.
std::unordered_map<std::string, AttributeBindInfo> ProgramGL::getActiveAttributes() const {
    std::unordered_map<std::string, AttributeBindInfo> attributes;
    if (program_ == 0) return attributes;
    GLint count = 0;
    glGetProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar name[kMaxNameLength + 1] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        glGetActiveAttrib(program_, static_cast<GLuint>(i), kMaxNameLength, &length, &arraySize, &type, name);
        AttributeBindInfo info;
        info.attributeName = name;
        info.location = glGetAttribLocation(program_, name);
        info.type = type;
        // Covers the whole array: a vec2 attribute of 3 elements gives 8 * 3 = 24 bytes.
        info.size = static_cast<int>(elementSize(type)) * arraySize;
        attributes[info.attributeName] = info;
    }
    return attributes;
}

// The stage is ignored because both stages share one buffer and one uniform table.
std::size_t ProgramGL::getUniformBufferSize(ShaderStage) const {
    return uniformBufferSize_;
}

const std::unordered_map<std::string, UniformInfo>& ProgramGL::getAllActiveUniformInfo(ShaderStage) const {
    return uniformInfos_;
}

}  // namespace backend
}  // namespace engine
