#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Behaviour attached to a node by name. The node's component container calls
// onEnter/onExit with the node's running state and update once per frame.
class Component : public Ref {
public:
    static Component* create();

    ~Component() override;
    virtual bool init();

    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}
    virtual void update(float delta);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    Node* getOwner() const { return owner_; }
    void setOwner(Node* owner) { owner_ = owner; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

protected:
    Component() = default;

private:
    std::string name_;
    Node* owner_ = nullptr;
    bool enabled_ = true;
};

}  // namespace engine
