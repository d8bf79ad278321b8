#pragma once

#include <cstdint>

#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/Vertex2D.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class Texture2D;
namespace backend {
class TextureBackend;
}

// Indexed triangles of Vertex2D, drawn with the command's program state.
// Consecutive commands with the same material (texture, program and blend
// function) are merged into one draw call by the renderer; their positions
// are transformed on the CPU so that different transforms can share it.
class TrianglesCommand : public RenderCommand {
public:
    TrianglesCommand();
    ~TrianglesCommand() override;

    // The triangles are borrowed. An index count that is not a multiple of 3
    // is rounded down to one.
    void init(float globalOrder, Texture2D* texture, const backend::BlendFunc& blendFunc,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);
    // The same with the backend texture given directly.
    void init(float globalOrder, backend::TextureBackend* texture, const backend::BlendFunc& blendFunc,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);

    uint32_t getMaterialID() const { return materialID_; }
    const Triangles& getTriangles() const { return triangles_; }
    const Vertex2D* getVertices() const { return triangles_.verts; }
    const unsigned short* getIndices() const { return triangles_.indices; }
    unsigned int getVertexCount() const { return triangles_.vertCount; }
    unsigned int getIndexCount() const { return triangles_.indexCount; }
    const Mat4& getModelView() const { return mv_; }
    const backend::BlendFunc& getBlendType() const { return blendType_; }

private:
    void generateMaterialID();

    uint32_t materialID_ = 0;
    Triangles triangles_;
    backend::BlendFunc blendType_{backend::BlendFactor::One, backend::BlendFactor::Zero};
    backend::ProgramType programType_ = backend::ProgramType::CUSTOM_PROGRAM;
    backend::TextureBackend* texture_ = nullptr;  // borrowed: compared, never dereferenced
};

}  // namespace engine
