/*
 * Stores the commands of the null device in order and answers queries by scanning them. The count
 * of live textures is kept apart from the list, so it survives clear(), while the queries see only
 * what was recorded since.
 */
#include "engine/renderer/backend/NullDeviceLog.h"

#include <algorithm>

namespace engine {
namespace backend {

void NullDeviceLog::record(const Command& command) {
    if (command.kind == Kind::TextureCreate) ++liveTextures_;
    // The count is unsigned, so a free recorded at 0 would wrap round to a huge number without
    // this test.
    if (command.kind == Kind::TextureFree && liveTextures_ > 0) --liveTextures_;
    commands_.push_back(command);
}

// The result holds copies, which stay valid after clear() or further recording.
std::vector<NullDeviceLog::Command> NullDeviceLog::of(Kind kind) const {
    std::vector<Command> found;
    for (const Command& command : commands_) {
        if (command.kind == kind) found.push_back(command);
    }
    return found;
}

std::size_t NullDeviceLog::count(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(commands_.begin(), commands_.end(),
                                                  [kind](const Command& c) { return c.kind == kind; }));
}

std::size_t NullDeviceLog::uploadsOf(uint64_t textureId) const {
    return static_cast<std::size_t>(std::count_if(
        commands_.begin(), commands_.end(),
        [textureId](const Command& c) { return c.kind == Kind::TextureUpload && c.textureId == textureId; }));
}

// After a create, a free and then clear(), this returns false for that texture, although
// liveTextures() has already gone down.
bool NullDeviceLog::wasFreed(uint64_t textureId) const {
    return std::any_of(commands_.begin(), commands_.end(), [textureId](const Command& c) {
        return c.kind == Kind::TextureFree && c.textureId == textureId;
    });
}

}  // namespace backend
}  // namespace engine
