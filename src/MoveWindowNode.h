#pragma once

#include "engine/2d/Node.h"
#include "engine/platform/ScreenGeometry.h"

namespace engine {
class EventListenerMouse;
}

// An invisible node that lets the user drag the borderless launcher window:
// a press with any mouse button starts a drag, moves follow the cursor's
// screen position, a release ends it. The window is moved directly through
// the window system, from the screen position of the cursor rather than the
// engine's event coordinates. The event dispatcher holds the listener; the
// node keeps a plain pointer to remove it.
class MoveWindowNode : public engine::Node {
public:
    static MoveWindowNode* create();

    bool init() override;
    ~MoveWindowNode() override;
    // Follows the cursor once per frame while a drag is in progress (it is
    // scheduled from the press to the release only).
    void update(float delta) override;

private:
    MoveWindowNode() = default;

    void onPress();
    void onMove();
    void onRelease();

    engine::EventListenerMouse* mouseListener_ = nullptr;
    // Where the window was last sent, so a step that would not move it sends nothing.
    engine::ScreenPoint lastTarget_;
};
