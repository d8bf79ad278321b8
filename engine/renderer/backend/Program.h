#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// A linked shader program with its uniform and attribute tables. Created by
// Device::newProgram (one reference to the caller) or owned by the
// ProgramCache for the built-in types.
class Program : public Ref {
public:
    // Location and uniform-buffer offset; (-1, -1) when absent.
    virtual UniformLocation getUniformLocation(BuiltinUniform name) const = 0;
    virtual UniformLocation getUniformLocation(const std::string& name) const = 0;
    virtual int getAttributeLocation(BuiltinAttribute name) const = 0;
    virtual int getAttributeLocation(const std::string& name) const = 0;
    // Highest uniform location plus one (both stages share it).
    virtual int getMaxVertexLocation() const = 0;
    virtual int getMaxFragmentLocation() const = 0;
    virtual std::unordered_map<std::string, AttributeBindInfo> getActiveAttributes() const = 0;
    // Bytes of the uniform buffer a ProgramState keeps for this program.
    virtual std::size_t getUniformBufferSize(ShaderStage stage) const = 0;
    virtual const std::unordered_map<std::string, UniformInfo>& getAllActiveUniformInfo(
        ShaderStage stage) const = 0;

    // The GLSL names every program resolves at link time ("u_MVPMatrix",
    // "a_position"...); null for COUNT or an unknown value.
    static const char* builtinUniformName(BuiltinUniform name);
    static const char* builtinAttributeName(BuiltinAttribute name);

    const std::string& getVertexShader() const { return vertexShader_; }
    const std::string& getFragmentShader() const { return fragmentShader_; }
    ProgramType getProgramType() const { return programType_; }
    void setProgramType(ProgramType type) { programType_ = type; }

protected:
    Program(const std::string& vertexShader, const std::string& fragmentShader)
        : vertexShader_(vertexShader), fragmentShader_(fragmentShader) {}

    std::string vertexShader_;
    std::string fragmentShader_;
    ProgramType programType_ = ProgramType::CUSTOM_PROGRAM;
};

}  // namespace backend
}  // namespace engine
