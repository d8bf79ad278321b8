#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Event;
class Node;

// A registration with the event dispatcher under a listener ID. Bound to a
// node (scene-graph priority: asked in drawing order, topmost first, paused
// while the node is not running) or given a fixed non-zero priority (negative:
// before all node listeners, positive: after them). The dispatcher retains
// the listener; the node is a plain pointer that the node clears by removing
// its listeners when it goes away.
class EventListener : public Ref {
public:
    enum class Type : int { Unknown = 0, TouchOneByOne = 1, Mouse = 4, Custom = 8 };

    using ListenerID = std::string;

    ~EventListener() override;
    virtual bool checkAvailable();
    virtual EventListener* clone() = 0;

    bool init(Type type, const ListenerID& listenerID, std::function<void(Event*)> callback);

    Type getType() const { return type_; }
    const ListenerID& getListenerID() const { return listenerID_; }

    // A disabled listener stays registered but is never called.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // The rest is bookkeeping owned by the dispatcher and the listener's node.
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    void setRegistered(bool registered) { registered_ = registered; }
    bool isRegistered() const { return registered_; }
    void setFixedPriority(int priority) { fixedPriority_ = priority; }
    int getFixedPriority() const { return fixedPriority_; }
    void setAssociatedNode(Node* node) { node_ = node; }
    Node* getAssociatedNode() const { return node_; }

    const std::function<void(Event*)>& getCallback() const { return onEvent_; }

protected:
    EventListener();

    std::function<void(Event*)> onEvent_;

private:
    Type type_ = Type::Unknown;
    ListenerID listenerID_;
    bool registered_ = false;
    int fixedPriority_ = 0;
    Node* node_ = nullptr;
    bool paused_ = false;
    bool enabled_ = true;
};

}  // namespace engine
