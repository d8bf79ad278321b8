#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// What the null device was asked to do, in order. Each null object holds a
// reference to the log of the device that made it, so an object that
// outlives its device still records into a live log.
class NullDeviceLog : public Ref {
public:
    enum class Kind {
        BeginFrame,
        EndFrame,
        BeginRenderPass,
        EndRenderPass,
        Draw,
        TextureCreate,
        TextureUpload,
        TextureFree,
        Capture,
    };

    // One recorded command; only the fields of its kind are meaningful.
    struct Command {
        Kind kind = Kind::Draw;

        // BeginRenderPass: the clears the pass asked for.
        bool clearColor = false;
        bool clearDepth = false;
        bool clearStencil = false;
        float clearColorValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};

        // Draw. count is vertices (arrays) or indices (elements); first is
        // the first vertex, or the byte offset into the index buffer.
        PrimitiveType primitive = PrimitiveType::Triangle;
        bool indexed = false;
        std::size_t count = 0;
        std::size_t first = 0;
        // The program of the pipeline (0 for none) and its type.
        uint64_t programId = 0;
        ProgramType programType = ProgramType::CUSTOM_PROGRAM;
        // Texture ids bound to the program's samplers, by texture unit.
        std::map<int, uint64_t> textures;
        // Every active uniform's bytes as the draw would send them.
        std::map<std::string, std::vector<uint8_t>> uniforms;
        BlendDescriptor blend;
        bool scissorEnabled = false;
        float scissorRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int viewport[4] = {0, 0, 0, 0};

        // TextureCreate, TextureUpload, TextureFree.
        uint64_t textureId = 0;
        PixelFormat format = PixelFormat::None;
        std::size_t width = 0;
        std::size_t height = 0;
        std::size_t xoffset = 0;
        std::size_t yoffset = 0;
        std::size_t level = 0;
        bool subImage = false;
        bool compressed = false;
    };

    void record(const Command& command);
    // A fresh id for a program or texture; ids are never reused within one log.
    uint64_t nextId() { return ++lastId_; }

    const std::vector<Command>& commands() const { return commands_; }
    // The commands of one kind, in order.
    std::vector<Command> of(Kind kind) const;
    std::size_t count(Kind kind) const;
    std::vector<Command> draws() const { return of(Kind::Draw); }
    // Uploads into (or frees of) one texture.
    std::size_t uploadsOf(uint64_t textureId) const;
    bool wasFreed(uint64_t textureId) const;
    // Textures made by the device and not freed yet (clear() keeps the count).
    std::size_t liveTextures() const { return liveTextures_; }

    // Forgets what was recorded; ids and the live count go on.
    void clear() { commands_.clear(); }

private:
    std::vector<Command> commands_;
    uint64_t lastId_ = 0;
    std::size_t liveTextures_ = 0;
};

}  // namespace backend
}  // namespace engine
