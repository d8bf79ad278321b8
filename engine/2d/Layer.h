#pragma once

#include <string>
#include <vector>

#include "engine/2d/Node.h"

namespace engine {

class Event;
class Touch;

// A node that spans the whole window: its content size is the director's
// window size in points and it is placed by its origin, not by its anchor.
// The touch hooks are for subclasses that bind a listener to them (the menu
// does); a plain layer registers no listener, so they are never called for
// it. Main thread only.
class Layer : public Node {
public:
    static Layer* create();

    ~Layer() override;
    // "<Layer | Tag = %d>"
    std::string getDescription() const override;
    bool init() override;

    // --- touch hooks, in slot order ---
    // A layer claims every touch offered to it.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

protected:
    Layer();
};

}  // namespace engine
