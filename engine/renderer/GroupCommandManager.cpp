/*
 * Recycles queue ids through a stack, so the number of queues follows the most groups alive at
 * once.
 */
#include "engine/renderer/GroupCommandManager.h"

#include "engine/renderer/Renderer.h"

namespace engine {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : renderer_(renderer) {}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::getGroupID() {
    int id;
    if (!unusedIDs_.empty()) {
        id = unusedIDs_.back();
        unusedIDs_.pop_back();
    } else {
        id = renderer_->createRenderQueue();
    }
    groupMapping_[id] = true;
    return id;
}

void GroupCommandManager::releaseGroupID(int groupID) {
    // Callers release an id once per getGroupID(); a second push would let two groups receive the
    // same queue.
    groupMapping_[groupID] = false;
    unusedIDs_.push_back(groupID);
}

}  // namespace engine
