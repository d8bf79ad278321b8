/*
 * Derives a program's tables from its GLSL text with regular expressions, without compiling or
 * linking. The constructor scans the vertex source and then the fragment source into the same
 * uniform table, location sequence and byte counter, so the scan order decides the layout. Later
 * queries only read these tables, and built-in enums are first turned into names and then take the
 * same path as strings. Unlike a linker, the scan also lists uniforms that are declared but not
 * used.
 */
#include "engine/renderer/backend/ProgramNull.h"

// Only for the GL type constants that uniform and attribute tables carry;
// nothing here calls GL.
#include <GL/glew.h>

#include <algorithm>
#include <regex>

#include "engine/renderer/backend/ShaderCache.h"

namespace engine {
namespace backend {

namespace {

struct GlslType {
    const char* name;
    unsigned int glType;
    unsigned int size;  // bytes of one element, as the GL program counts them
};

// The sizes must agree with ProgramGL::elementSize(), or a uniform buffer laid out here would
// differ from the GL one.
constexpr GlslType kGlslTypes[] = {
    {"float", GL_FLOAT, 4},
    {"vec2", GL_FLOAT_VEC2, 8},
    {"vec3", GL_FLOAT_VEC3, 12},
    {"vec4", GL_FLOAT_VEC4, 16},
    {"int", GL_INT, 4},
    {"ivec2", GL_INT_VEC2, 8},
    {"ivec3", GL_INT_VEC3, 12},
    {"ivec4", GL_INT_VEC4, 16},
    {"bool", GL_BOOL, 4},
    {"bvec2", GL_BOOL_VEC2, 8},
    {"bvec3", GL_BOOL_VEC3, 12},
    {"bvec4", GL_BOOL_VEC4, 16},
    {"mat2", GL_FLOAT_MAT2, 16},
    {"mat3", GL_FLOAT_MAT3, 36},
    {"mat4", GL_FLOAT_MAT4, 64},
    {"sampler2D", GL_SAMPLER_2D, 4},
    {"samplerCube", GL_SAMPLER_CUBE, 4},
};

// Returns a pointer into the constant table, or null for a type name it does not list; callers
// then record type 0 and size 0.
const GlslType* glslType(const std::string& name) {
    for (const GlslType& type : kGlslTypes) {
        if (name == type.name) return &type;
    }
    return nullptr;
}

}  // namespace

ProgramNull::ProgramNull(const std::string& vertexShader, const std::string& fragmentShader, uint64_t id)
    : Program(vertexShader, fragmentShader), id_(id) {
    // Through the shader cache, as every program: equal sources share a module.
    ShaderCache* cache = ShaderCache::getInstance();
    vertexModule_ = cache->newVertexShaderModule(vertexShader_);
    fragmentModule_ = cache->newFragmentShaderModule(fragmentShader_);
    // The vertex source must come first, since locations and offsets are handed out in scan order.
    readUniforms(vertexShader_);
    readUniforms(fragmentShader_);
    readAttributes(vertexShader_);
}

void ProgramNull::readUniforms(const std::string& source) {
    // "uniform [precision] type name[count];"
    static const std::regex declaration(
        R"(uniform\s+(?:(?:lowp|mediump|highp)\s+)?(\w+)\s+(\w+)\s*(?:\[\s*(\d+)\s*\])?\s*;)");
    // Group 1 is the type, 2 the name and 3 the array count. The pattern is static so that it is
    // compiled once and not for each program.
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        const std::string name = (*it)[2];
        // A uniform declared in both stages keeps its first location and offset, and its bytes are
        // not counted again.
        if (uniformInfos_.count(name) != 0) continue;
        const GlslType* type = glslType((*it)[1]);
        UniformInfo info;
        info.isArray = (*it)[3].matched;
        info.count = info.isArray ? std::stoi((*it)[3]) : 1;
        info.type = type ? type->glType : 0;
        info.size = type ? type->size : 0;
        // The table size before insertion is the next free location, so this must run before the
        // entry is added below. For "uniform mat4 m; uniform vec4 c[2]; uniform sampler2D t;" the
        // locations are 0, 1 and 2, the offsets 0, 64 and 96, and the buffer ends at 100 bytes. An
        // array takes one location here, whatever its count.
        info.location = static_cast<int>(uniformInfos_.size());
        info.bufferOffset = info.size == 0 ? 0 : static_cast<unsigned int>(uniformBufferSize_);
        uniformBufferSize_ += static_cast<std::size_t>(info.count) * info.size;
        // No maximum is needed, because each new location is higher than the last.
        maxLocation_ = info.location + 1;
        uniformInfos_[name] = info;
    }
}

// Run on the vertex source alone, as attributes are vertex inputs. The pattern takes no array
// part, so the size is that of one element.
void ProgramNull::readAttributes(const std::string& source) {
    static const std::regex declaration(R"(attribute\s+(?:(?:lowp|mediump|highp)\s+)?(\w+)\s+(\w+)\s*;)");
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        const std::string name = (*it)[2];
        if (attributes_.count(name) != 0) continue;
        const GlslType* type = glslType((*it)[1]);
        AttributeBindInfo info;
        info.attributeName = name;
        info.location = static_cast<int>(attributes_.size());
        info.type = type ? type->glType : 0;
        info.size = type ? static_cast<int>(type->size) : 0;
        attributes_[name] = info;
    }
}

UniformLocation ProgramNull::getUniformLocation(BuiltinUniform name) const {
    const char* text = builtinUniformName(name);
    // The range check is left to builtinUniformName(), whose null becomes a default location.
    return text ? getUniformLocation(std::string(text)) : UniformLocation();
}

UniformLocation ProgramNull::getUniformLocation(const std::string& name) const {
    UniformLocation location;
    auto it = uniformInfos_.find(name);
    if (it == uniformInfos_.end()) return location;
    location.location[0] = it->second.location;
    location.location[1] = static_cast<int>(it->second.bufferOffset);
    return location;
}

int ProgramNull::getAttributeLocation(BuiltinAttribute name) const {
    const char* text = builtinAttributeName(name);
    return text ? getAttributeLocation(std::string(text)) : -1;
}

int ProgramNull::getAttributeLocation(const std::string& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? -1 : it->second.location;
}

// Both stages were read into one table and one byte count, so the stage makes no difference.
std::size_t ProgramNull::getUniformBufferSize(ShaderStage) const {
    return uniformBufferSize_;
}

const std::unordered_map<std::string, UniformInfo>& ProgramNull::getAllActiveUniformInfo(ShaderStage) const {
    return uniformInfos_;
}

}  // namespace backend
}  // namespace engine
