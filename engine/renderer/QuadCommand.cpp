#include "engine/renderer/QuadCommand.h"

#include <algorithm>

namespace engine {

namespace {
// The process-wide shared index array; main thread only.
unsigned short* sharedIndices = nullptr;
int sharedCapacity = -1;
constexpr int kInitialIndices = 2048;
}  // namespace

QuadCommand::QuadCommand() = default;

QuadCommand::~QuadCommand() {
    for (unsigned short* indices : ownedIndices_) delete[] indices;
}

int QuadCommand::sharedIndexCapacity() {
    return sharedCapacity;
}

void QuadCommand::reallocateSharedIndices(int needed) {
    int wanted = needed;
    if (sharedCapacity == -1 && needed < kInitialIndices) wanted = kInitialIndices;
    if (wanted > sharedCapacity) {
        const int capacity = std::min(static_cast<int>(wanted * 1.25f), kMaxIndices);
        if (sharedIndices != nullptr) ownedIndices_.push_back(sharedIndices);
        sharedIndices = new unsigned short[capacity];
        sharedCapacity = capacity;
        // Filled once per allocation: nothing writes through the shared array
        // afterwards, so commands that do not grow it reuse it as it is.
        for (int quad = 0; quad < sharedCapacity / 6; ++quad) {
            unsigned short* index = sharedIndices + quad * 6;
            const auto base = static_cast<unsigned short>(quad * 4);
            index[0] = base;
            index[1] = static_cast<unsigned short>(base + 1);
            index[2] = static_cast<unsigned short>(base + 2);
            index[3] = static_cast<unsigned short>(base + 3);
            index[4] = static_cast<unsigned short>(base + 2);
            index[5] = static_cast<unsigned short>(base + 1);
        }
    }
    indexSize_ = wanted;
}

void QuadCommand::init(float globalOrder, Texture2D* texture, const backend::BlendFunc& blendFunc,
                       Quad2D* quads, int quadCount, const Mat4& modelView, uint32_t flags) {
    // More quads than the shared array can ever index are cut to what fits,
    // instead of reading past its end.
    quadCount = std::max(0, std::min(quadCount, kMaxIndices / 6));
    const int needed = quadCount * 6;
    if (needed > indexSize_) reallocateSharedIndices(needed);

    Triangles triangles;
    triangles.verts = reinterpret_cast<Vertex2D*>(quads);
    triangles.indices = sharedIndices;
    triangles.vertCount = static_cast<unsigned>(quadCount) * 4;
    triangles.indexCount = static_cast<unsigned>(quadCount) * 6;
    TrianglesCommand::init(globalOrder, texture, blendFunc, triangles, modelView, flags);
}

}  // namespace engine
