#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/TextureBackend.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/VertexLayout.h"

namespace engine {
namespace backend {

class ProgramState;

// Textures bound to one sampler uniform: slots[i] is the texture unit of
// textures[i]. Each texture is held by one reference.
struct TextureInfo {
    std::vector<int> slots;
    std::vector<RefPtr<TextureBackend>> textures;
};

struct UniformLocationHash {
    std::size_t operator()(const UniformLocation& l) const {
        return std::hash<int>()(l.location[0]) ^ (std::hash<int>()(l.location[1]) << 1) ^
               (static_cast<std::size_t>(l.shaderStage) << 2);
    }
};

using UniformCallback = std::function<void(ProgramState*, const UniformLocation&)>;

// The program and the uniform values and textures of one draw. Nodes and
// render commands hold references; the command buffer reads it when it
// prepares a draw.
class ProgramState : public Ref {
public:
    explicit ProgramState(Program* program);
    ~ProgramState() override;

    // A new state (one reference to the caller) with the same program,
    // copies of the uniform buffer and texture bindings, and the same
    // vertex layout object.
    ProgramState* clone() const;

    Program* getProgram() const { return program_.get(); }

    UniformLocation getUniformLocation(const std::string& name) const;
    UniformLocation getUniformLocation(BuiltinUniform name) const;
    int getAttributeLocation(const std::string& name) const;
    int getAttributeLocation(BuiltinAttribute name) const;

    // Copies size bytes into the uniform buffer at the location's offset,
    // for the vertex stage (or both stages) and a valid location. A write
    // that would run past the buffer is refused with a log line.
    void setUniform(const UniformLocation& location, const void* data, std::size_t size);
    // Called with (this, location) before each draw with this state.
    void setCallbackUniform(const UniformLocation& location, const UniformCallback& callback);

    // Makes texture the only texture of the sampler at location, on unit
    // slot; the texture it replaces is released.
    void setTexture(const UniformLocation& location, int slot, TextureBackend* texture);

    const std::unordered_map<int, TextureInfo>& getVertexTextureInfos() const { return vertexTextureInfos_; }
    const std::unordered_map<int, TextureInfo>& getFragmentTextureInfos() const {
        return fragmentTextureInfos_;
    }
    const std::unordered_map<UniformLocation, UniformCallback, UniformLocationHash>& getCallbackUniforms()
        const {
        return callbackUniforms_;
    }
    const char* getVertexUniformBuffer() const { return vertexUniformBuffer_.data(); }
    std::size_t getVertexUniformBufferSize() const { return vertexUniformBuffer_.size(); }

    // Shared with clones: a layout set on one is seen by all of them.
    VertexLayout* getVertexLayout() const { return vertexLayout_.get(); }

private:
    ProgramState() = default;

    static void bindTexture(std::unordered_map<int, TextureInfo>& infos, int key, int slot,
                            TextureBackend* texture);

    RefPtr<Program> program_;
    std::vector<char> vertexUniformBuffer_;
    std::unordered_map<int, TextureInfo> vertexTextureInfos_;
    std::unordered_map<int, TextureInfo> fragmentTextureInfos_;
    std::unordered_map<UniformLocation, UniformCallback, UniformLocationHash> callbackUniforms_;
    std::shared_ptr<VertexLayout> vertexLayout_ = std::make_shared<VertexLayout>();
};

}  // namespace backend
}  // namespace engine
