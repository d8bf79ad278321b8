#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

// Runs actions on their targets once per frame (the director registers
// update with the scheduler at system priority). Actions are retained while
// they run; a target is not retained. An action that starts or steps marks
// the scene for drawing, so frames keep coming while any runs. Main thread
// only.
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // Whether an action of a target that is not paused will step at the next update.
    bool hasRunningActions() const;

    void update(float delta);

private:
    struct TargetEntry {
        Node* target = nullptr;
        std::vector<Action*> actions;
        bool paused = false;
    };

    TargetEntry* findEntry(const Node* target);
    const TargetEntry* findEntry(const Node* target) const;

    // Insertion order is kept so targets are stepped in the order they got
    // their first action.
    std::vector<TargetEntry> targets_;
    bool updating_ = false;
};

}  // namespace engine
