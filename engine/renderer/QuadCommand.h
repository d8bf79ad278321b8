#pragma once

#include <vector>

#include "engine/renderer/TrianglesCommand.h"

namespace engine {

// Quads of four Vertex2D each, drawn through one index array shared by every
// quad command of the process (quad i uses 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1).
// The shared array grows on demand up to 65536 indices, so one command
// carries at most 10922 quads.
class QuadCommand : public TrianglesCommand {
public:
    static constexpr int kMaxIndices = 65536;

    QuadCommand();
    // Frees the index arrays this command's growth superseded.
    ~QuadCommand() override;

    void init(float globalOrder, Texture2D* texture, const backend::BlendFunc& blendFunc, Quad2D* quads,
              int quadCount, const Mat4& modelView, uint32_t flags);

    // The shared array's capacity in indices (-1 before the first quad command).
    static int sharedIndexCapacity();

private:
    void reallocateSharedIndices(int needed);

    int indexSize_ = -1;
    // Arrays that were shared before this command grew them: commands
    // submitted earlier in the frame may still point into them.
    std::vector<unsigned short*> ownedIndices_;
};

}  // namespace engine
