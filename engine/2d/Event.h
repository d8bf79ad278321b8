#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Base of every event handed to the event dispatcher. Producers usually build
// the event on the stack, dispatch it and let it go; the dispatcher never
// keeps a reference to it.
class Event : public Ref {
public:
    enum class Type : int {
        Touch = 0,
        Keyboard = 1,
        Acceleration = 2,
        Mouse = 3,
        Focus = 4,
        GameController = 5,
        Custom = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return type_; }

    // Ends the current dispatch after the listener that is running returns.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

    // The node of the listener being called; none for fixed-priority listeners.
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* target) { currentTarget_ = target; }

private:
    Type type_;
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

}  // namespace engine
