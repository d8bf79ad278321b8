#pragma once

#include "engine/renderer/RenderCommand.h"

namespace engine {

class Renderer;

// Draws a render queue of its own at its place in the frame: what is
// submitted between the renderer's pushGroup(getRenderQueueID()) and popGroup()
// goes there. Holds a queue id from the renderer's group manager for its
// whole life.
class GroupCommand : public RenderCommand {
public:
    explicit GroupCommand(Renderer* renderer);
    ~GroupCommand() override;

    // Sets the order; gives the id back and takes one again (the same one,
    // since free ids are reused last-in first-out).
    void init(float globalOrder);
    int getRenderQueueID() const { return renderQueueID_; }

private:
    Renderer* renderer_;  // outlives its commands: the director owns it
    int renderQueueID_;
};

}  // namespace engine
