#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <unordered_map>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ShaderModuleGL.h"

namespace engine {
namespace backend {

// A GL program linked from two cached shader modules. When a module did not
// compile the program is never linked; when linking fails the failure is
// printed (with the linker's info log in the engine log) and the program
// holds 0. Both leave every table empty.
class ProgramGL : public Program {
public:
    ProgramGL(const std::string& vertexShader, const std::string& fragmentShader);
    ~ProgramGL() override;

    UniformLocation getUniformLocation(BuiltinUniform name) const override;
    UniformLocation getUniformLocation(const std::string& name) const override;
    int getAttributeLocation(BuiltinAttribute name) const override;
    int getAttributeLocation(const std::string& name) const override;
    int getMaxVertexLocation() const override { return maxLocation_; }
    int getMaxFragmentLocation() const override { return maxLocation_; }
    std::unordered_map<std::string, AttributeBindInfo> getActiveAttributes() const override;
    std::size_t getUniformBufferSize(ShaderStage stage) const override;
    const std::unordered_map<std::string, UniformInfo>& getAllActiveUniformInfo(
        ShaderStage stage) const override;

    GLuint getHandler() const { return program_; }
    ShaderModuleGL* getVertexModule() const { return vertexModule_.get(); }
    ShaderModuleGL* getFragmentModule() const { return fragmentModule_.get(); }

    // Bytes of one element of a uniform of the given GL type (0 for a type
    // the engine does not upload).
    static unsigned int elementSize(GLenum type);

private:
    void compileProgram();
    void computeUniformInfos();
    void computeBuiltinLocations();

    RefPtr<ShaderModuleGL> vertexModule_;
    RefPtr<ShaderModuleGL> fragmentModule_;
    GLuint program_ = 0;
    std::unordered_map<std::string, UniformInfo> uniformInfos_;
    std::size_t uniformBufferSize_ = 0;
    int maxLocation_ = -1;
    std::array<int, static_cast<int>(BuiltinAttribute::COUNT)> builtinAttributes_{};
    std::array<UniformLocation, static_cast<int>(BuiltinUniform::COUNT)> builtinUniforms_{};
};

}  // namespace backend
}  // namespace engine
