#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ShaderModule.h"

namespace engine {
namespace backend {

// A program that is never linked: its uniform and attribute tables come from
// the `uniform` and `attribute` declarations of its sources, laid out as a
// linker would (locations in order of declaration, vertex stage first, a
// name declared in both stages once), so program states made for it size
// and fill their uniform buffers as they would for a real one. Each program
// has an id that draws record.
class ProgramNull : public Program {
public:
    ProgramNull(const std::string& vertexShader, const std::string& fragmentShader, uint64_t id);

    UniformLocation getUniformLocation(BuiltinUniform name) const override;
    UniformLocation getUniformLocation(const std::string& name) const override;
    int getAttributeLocation(BuiltinAttribute name) const override;
    int getAttributeLocation(const std::string& name) const override;
    int getMaxVertexLocation() const override { return maxLocation_; }
    int getMaxFragmentLocation() const override { return maxLocation_; }
    std::unordered_map<std::string, AttributeBindInfo> getActiveAttributes() const override {
        return attributes_;
    }
    std::size_t getUniformBufferSize(ShaderStage stage) const override;
    const std::unordered_map<std::string, UniformInfo>& getAllActiveUniformInfo(
        ShaderStage stage) const override;

    uint64_t getId() const { return id_; }

private:
    void readUniforms(const std::string& source);
    void readAttributes(const std::string& source);

    uint64_t id_ = 0;
    RefPtr<ShaderModule> vertexModule_;
    RefPtr<ShaderModule> fragmentModule_;
    std::unordered_map<std::string, UniformInfo> uniformInfos_;
    std::unordered_map<std::string, AttributeBindInfo> attributes_;
    std::size_t uniformBufferSize_ = 0;
    int maxLocation_ = -1;
};

}  // namespace backend
}  // namespace engine
