#pragma once

#include <string>
#include <vector>

namespace engine {

class Component;
class Node;

// The components of one node, by unique name, in insertion order. Retains
// each component while it is attached.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    Component* get(const std::string& name) const;
    // False for none, an unnamed component, a taken name or a component that
    // already has an owner.
    bool add(Component* component);
    bool remove(const std::string& name);
    bool remove(Component* component);
    void removeAll();
    bool isEmpty() const { return components_.empty(); }

    void visit(float delta);
    void onEnter();
    void onExit();

private:
    Node* owner_;
    std::vector<Component*> components_;
};

}  // namespace engine
