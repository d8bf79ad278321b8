/*
 * Keeps the uniform bytes, uniform callbacks and texture bindings for a program in ordinary
 * memory; nothing here calls the graphics API. Callers ask for a location, which the program
 * answers, and pass it back to the setters, which use it as a buffer offset or map key. With a
 * null program the buffer is empty and lookups report absence.
 */
#include "engine/renderer/backend/ProgramState.h"

#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace backend {

ProgramState::ProgramState(Program* program) : program_(program) {
    // The size is fixed here for the life of the state, and uniforms that are never set read as
    // zero bytes.
    if (program_) vertexUniformBuffer_.assign(program_->getUniformBufferSize(ShaderStage::Vertex), 0);
}

ProgramState::~ProgramState() = default;

ProgramState* ProgramState::clone() const {
    // The private constructor leaves the program null and the buffer empty, so each member is
    // copied by hand and a new member must be added here too. Callbacks are copied as well, while
    // the layout assignment shares the pointer and drops the layout just made for the copy.
    auto* copy = new ProgramState();
    copy->program_ = program_;
    copy->vertexUniformBuffer_ = vertexUniformBuffer_;
    copy->vertexTextureInfos_ = vertexTextureInfos_;
    copy->fragmentTextureInfos_ = fragmentTextureInfos_;
    copy->callbackUniforms_ = callbackUniforms_;
    copy->vertexLayout_ = vertexLayout_;
    return copy;
}

UniformLocation ProgramState::getUniformLocation(const std::string& name) const {
    return program_ ? program_->getUniformLocation(name) : UniformLocation();
}

UniformLocation ProgramState::getUniformLocation(BuiltinUniform name) const {
    return program_ ? program_->getUniformLocation(name) : UniformLocation();
}

int ProgramState::getAttributeLocation(const std::string& name) const {
    return program_ ? program_->getAttributeLocation(name) : -1;
}

int ProgramState::getAttributeLocation(BuiltinAttribute name) const {
    return program_ ? program_->getAttributeLocation(name) : -1;
}

void ProgramState::setUniform(const UniformLocation& location, const void* data, std::size_t size) {
    if (location.shaderStage == ShaderStage::Fragment) return;
    if (location.location[0] < 0 || location.location[1] < 0 || data == nullptr) return;
    const auto offset = static_cast<std::size_t>(location.location[1]);
    // Comparing size with the space left avoids offset + size wrapping around, and the first test
    // keeps the subtraction from going below zero. In a 100-byte buffer at offset 96, 4 bytes fit
    // and 8 are refused.
    if (offset > vertexUniformBuffer_.size() || size > vertexUniformBuffer_.size() - offset) {
        log("ProgramState: refused %zu uniform bytes at offset %zu of a %zu-byte uniform buffer", size,
            offset, vertexUniformBuffer_.size());
        return;
    }
    std::memcpy(vertexUniformBuffer_.data() + offset, data, size);
}

void ProgramState::setCallbackUniform(const UniformLocation& location, const UniformCallback& callback) {
    // Replaces any earlier callback for an equal location. An empty callback is stored like any
    // other and does not remove the entry.
    callbackUniforms_[location] = callback;
}

void ProgramState::bindTexture(std::unordered_map<int, TextureInfo>& infos, int key, int slot,
                               TextureBackend* texture) {
    // A null texture unbinds: the entry is removed, and its references go with it.
    if (texture == nullptr) {
        infos.erase(key);
        return;
    }
    TextureInfo info;
    info.slots.push_back(slot);
    // The new reference is taken before the old binding is dropped, so binding the same texture
    // again cannot free it in between.
    info.textures.emplace_back(texture);
    infos[key] = std::move(info);  // the replaced binding releases its textures here
}

void ProgramState::setTexture(const UniformLocation& location, int slot, TextureBackend* texture) {
    switch (location.shaderStage) {
        case ShaderStage::Vertex:
            bindTexture(vertexTextureInfos_, location.location[0], slot, texture);
            break;
        case ShaderStage::Fragment:
            bindTexture(fragmentTextureInfos_, location.location[1], slot, texture);
            break;
        // Each map holds its own reference, so the texture stays alive until both bindings are
        // replaced or removed.
        case ShaderStage::VertexAndFragment:
            bindTexture(vertexTextureInfos_, location.location[0], slot, texture);
            bindTexture(fragmentTextureInfos_, location.location[1], slot, texture);
            break;
    }
}

}  // namespace backend
}  // namespace engine
