/*
 * Keeps a node's components and passes the node's enter, exit and frame calls on to them. The
 * owner pointer doubles as the mark of being attached: add refuses a component that has one,
 * removal clears it, and visit checks it before each update.
 */
#include "engine/2d/ComponentContainer.h"

#include <algorithm>

#include "engine/2d/Component.h"

namespace engine {

ComponentContainer::ComponentContainer(Node* owner) : owner_(owner) {}

ComponentContainer::~ComponentContainer() { removeAll(); }

Component* ComponentContainer::get(const std::string& name) const {
    for (Component* component : components_) {
        if (component->getName() == name) return component;
    }
    return nullptr;
}

bool ComponentContainer::add(Component* component) {
    if (!component || component->getName().empty() || component->getOwner() || get(component->getName())) {
        return false;
    }
    component->retain();
    component->setOwner(owner_);
    components_.push_back(component);
    // Runs last, so the hook already sees its owner and can be found by name.
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(Component* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return false;
    // Leaves the list before onRemove, which still sees the owner. The release comes last because
    // it may destroy the component.
    components_.erase(it);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(const std::string& name) {
    Component* component = get(name);
    return component ? remove(component) : false;
}

void ComponentContainer::removeAll() {
    std::vector<Component*> components;
    // With the list emptied first, a remove call from inside onRemove finds nothing and cannot
    // release a component twice.
    components.swap(components_);
    for (Component* component : components) {
        component->onRemove();
        component->setOwner(nullptr);
        component->release();
    }
}

void ComponentContainer::visit(float delta) {
    // A copy: a component may remove itself or others while updating.
    std::vector<Component*> components = components_;
    for (Component* component : components) component->retain();
    for (Component* component : components) {
        // The owner test skips components detached earlier in this pass, which the retains above
        // keep alive.
        if (component->getOwner() == owner_ && component->isEnabled()) component->update(delta);
    }
    for (Component* component : components) component->release();
}

void ComponentContainer::onEnter() {
    for (Component* component : components_) component->onEnter();
}

void ComponentContainer::onExit() {
    for (Component* component : components_) component->onExit();
}

}  // namespace engine
