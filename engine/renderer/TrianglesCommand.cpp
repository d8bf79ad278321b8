/*
 * Prepares one triangle draw for the renderer: it stores the geometry and transform, sets the
 * blend state and derives a 32-bit material ID from texture, program type and blend factors. The
 * init overload taking a Texture2D forwards to the one taking a backend texture. Geometry is
 * refreshed on each init, while the material part is rebuilt only when it differs from the
 * previous one.
 */
#include "engine/renderer/TrianglesCommand.h"

#include <xxhash.h>

#include <cstring>

#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

namespace engine {

TrianglesCommand::TrianglesCommand() {
    type_ = Type::TRIANGLES_COMMAND;
}

TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, Texture2D* texture, const backend::BlendFunc& blendFunc,
                            const Triangles& triangles, const Mat4& modelView, uint32_t flags) {
    // A null texture is allowed and becomes a null backend texture, which is a material value like
    // any other.
    init(globalOrder, texture != nullptr ? texture->getBackendTexture() : nullptr, blendFunc, triangles,
         modelView, flags);
}

void TrianglesCommand::init(float globalOrder, backend::TextureBackend* texture,
                            const backend::BlendFunc& blendFunc, const Triangles& triangles,
                            const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    triangles_ = triangles;
    // Only this command's copy of the count changes. A count of 8 loses 8 % 3 = 2 and becomes 6,
    // so no partial triangle is drawn.
    if (triangles_.indexCount % 3 != 0) triangles_.indexCount -= triangles_.indexCount % 3;
    mv_ = modelView;

    // The type is read from the pipeline's program state, so that state has to be set before init;
    // without a state or program the command counts as custom.
    backend::ProgramState* state = pipelineDescriptor_.programState;
    const backend::ProgramType programType = state != nullptr && state->getProgram() != nullptr
                                                 ? state->getProgram()->getProgramType()
                                                 : backend::ProgramType::CUSTOM_PROGRAM;
    if (programType == programType_ && texture == texture_ && blendFunc == blendType_) return;

    programType_ = programType;
    texture_ = texture;
    blendType_ = blendFunc;
    if (programType_ == backend::ProgramType::CUSTOM_PROGRAM) skipBatching_ = true;

    backend::BlendDescriptor& blend = pipelineDescriptor_.blendDescriptor;
    blend.blendEnabled = true;
    // Colour and alpha share the same factors, as BlendFunc carries just one source and one
    // destination.
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = blendFunc.dst;

    if (!skipBatching_) generateMaterialID();
}

void TrianglesCommand::generateMaterialID() {
    // The texture pointer, the program type and the two blend factors. The
    // pointer goes in whole: on a 64-bit build its low word alone could make
    // two textures one material and draw one with the other's pixels.
    unsigned char key[sizeof(uintptr_t) + 3 * sizeof(uint32_t)];
    const uintptr_t texture = reinterpret_cast<uintptr_t>(texture_);
    const uint32_t words[3] = {static_cast<uint32_t>(programType_), static_cast<uint32_t>(blendType_.src),
                               static_cast<uint32_t>(blendType_.dst)};
    // Copying into a byte array leaves no padding, so equal materials hash equal bytes. With
    // 8-byte pointers the key is 8 + 12 = 20 bytes.
    std::memcpy(key, &texture, sizeof texture);
    std::memcpy(key + sizeof texture, words, sizeof words);
    materialID_ = XXH32(key, sizeof key, 0);
}

}  // namespace engine
