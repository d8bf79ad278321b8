/*
 * Base behaviour is an action done from the start, so the manager's first update steps and drops
 * it.
 */
#include "engine/2d/Action.h"

namespace engine {

Action::Action() = default;

Action::~Action() = default;

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target) {
    originalTarget_ = target_ = target;
}

void Action::stop() { target_ = nullptr; }

void Action::step(float /*delta*/) {}

}  // namespace engine
