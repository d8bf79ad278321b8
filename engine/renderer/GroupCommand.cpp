/*
 * Ties a render queue id to the command's lifetime: the constructor takes one from the renderer's
 * group manager and the destructor gives it back.
 */
#include "engine/renderer/GroupCommand.h"

#include "engine/renderer/GroupCommandManager.h"
#include "engine/renderer/Renderer.h"

namespace engine {

GroupCommand::GroupCommand(Renderer* renderer)
    : renderer_(renderer), renderQueueID_(renderer->getGroupCommandManager()->getGroupID()) {
    type_ = Type::GROUP_COMMAND;
}

GroupCommand::~GroupCommand() {
    renderer_->getGroupCommandManager()->releaseGroupID(renderQueueID_);
}

void GroupCommand::init(float globalOrder) {
    globalOrder_ = globalOrder;
    GroupCommandManager* manager = renderer_->getGroupCommandManager();
    // Released before the new request, so no second queue is created.
    manager->releaseGroupID(renderQueueID_);
    renderQueueID_ = manager->getGroupID();
}

}  // namespace engine
