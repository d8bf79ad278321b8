#include "src/MoveWindowNode.h"

#include <new>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerMouse.h"
#include "engine/app/GLViewImpl.h"
#include "engine/platform/DesktopWindow.h"
#include "src/WindowDrag.h"

namespace {

// One drag at a time for the process, as there is one window.
WindowDrag drag;

// The launcher's window, fetched at each step: null without one.
GLFWwindow* launcherWindow() {
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::Director::instance()->getGLView());
    return view != nullptr ? view->getWindow() : nullptr;
}

}  // namespace

MoveWindowNode* MoveWindowNode::create() {
    MoveWindowNode* node = new (std::nothrow) MoveWindowNode();
    if (node == nullptr) return nullptr;
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool MoveWindowNode::init() {
    if (!Node::init()) return false;
    mouseListener_ = engine::EventListenerMouse::create();
    if (mouseListener_ == nullptr) return false;
    // Any button: the event's button and location are not looked at.
    mouseListener_->onMouseDown = [this](engine::EventMouse*) { onPress(); };
    mouseListener_->onMouseUp = [this](engine::EventMouse*) { onRelease(); };
    mouseListener_->onMouseMove = [this](engine::EventMouse*) { onMove(); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(mouseListener_, this);
    return true;
}

void MoveWindowNode::update(float /*delta*/) {
    if (drag.isDragging()) onMove();
}

MoveWindowNode::~MoveWindowNode() {
    if (mouseListener_ != nullptr)
        engine::Director::instance()->getEventDispatcher()->removeEventListener(mouseListener_);
}

void MoveWindowNode::onPress() {
    GLFWwindow* window = launcherWindow();
    if (window == nullptr) return;
    engine::captureMouse(window);
    const engine::ScreenRect rect = engine::windowScreenRect(window);
    drag.press(engine::cursorScreenPosition(window), rect);
    lastTarget_ = engine::ScreenPoint{rect.left, rect.top};
    // X11 reports pointer motion relative to the window; when the window
    // follows the cursor, a step can leave that position unchanged and GLFW
    // then reports no move at all. While dragging, the cursor's screen
    // position is therefore also followed once per frame. Only while
    // dragging: an update that is scheduled keeps the run loop at the frame
    // pace, where an idle window would sleep.
    scheduleFrameUpdate();
}

void MoveWindowNode::onMove() {
    GLFWwindow* window = launcherWindow();
    if (window == nullptr || !drag.isDragging()) return;
    std::optional<engine::ScreenPoint> target = drag.move(engine::cursorScreenPosition(window));
    if (!target || *target == lastTarget_) return;
    lastTarget_ = *target;
    engine::moveWindow(window, target->x, target->y);
}

void MoveWindowNode::onRelease() {
    unscheduleFrameUpdate();
    drag.release();
    engine::releaseMouse();
}
