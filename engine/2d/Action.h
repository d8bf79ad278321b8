#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Base of timed changes applied to a node by the action manager. No action
// kinds exist in this engine yet; the base runs for a duration of zero.
class Action : public Ref {
public:
    ~Action() override;

    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by delta seconds; called once per frame while not paused.
    virtual void step(float delta);

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }

    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action();

    // Not retained: the action manager ties the action's life to its target.
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = -1;
};

}  // namespace engine
