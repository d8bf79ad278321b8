/*
 * Keeps one entry per target holding its retained actions, and steps them in update. Adding an
 * action retains and starts it; every path that takes one out stops it and then releases it.
 * Actions leave targets_ before their stop runs, so a stop that calls back into the manager finds
 * the list already up to date. Pointers from findEntry point into the vector and go stale once an
 * entry is added or erased.
 */
#include "engine/2d/ActionManager.h"

#include <algorithm>

#include "engine/2d/Action.h"
#include "engine/2d/Director.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::TargetEntry* ActionManager::findEntry(const Node* target) {
    for (TargetEntry& entry : targets_) {
        if (entry.target == target) return &entry;
    }
    return nullptr;
}

const ActionManager::TargetEntry* ActionManager::findEntry(const Node* target) const {
    for (const TargetEntry& entry : targets_) {
        if (entry.target == target) return &entry;
    }
    return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    TargetEntry* entry = findEntry(target);
    if (!entry) {
        // The paused argument counts only for a new entry; a target that already has one keeps its
        // current state.
        targets_.push_back(TargetEntry{target, {}, paused});
        entry = &targets_.back();
    }
    // Adding the same action twice to a target is ignored: it is neither restarted nor retained
    // again.
    if (std::find(entry->actions.begin(), entry->actions.end(), action) != entry->actions.end()) return;
    action->retain();
    entry->actions.push_back(action);
    action->startWithTarget(target);
    Director::markSceneDirty();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = std::find_if(targets_.begin(), targets_.end(),
                           [target](const TargetEntry& entry) { return entry.target == target; });
    if (it == targets_.end()) return;
    std::vector<Action*> actions;
    actions.swap(it->actions);
    targets_.erase(it);
    for (Action* action : actions) {
        action->stop();
        action->release();
    }
}

void ActionManager::removeAllActions() {
    std::vector<TargetEntry> targets;
    targets.swap(targets_);
    for (TargetEntry& entry : targets) {
        for (Action* action : entry.actions) {
            action->stop();
            action->release();
        }
    }
}

void ActionManager::pauseTarget(Node* target) {
    if (TargetEntry* entry = findEntry(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (TargetEntry* entry = findEntry(target)) entry->paused = false;
}

bool ActionManager::hasRunningActions() const {
    return std::any_of(targets_.begin(), targets_.end(),
                       [](const TargetEntry& entry) { return !entry.paused && !entry.actions.empty(); });
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const TargetEntry* entry = findEntry(target);
    return entry ? entry->actions.size() : 0;
}

void ActionManager::update(float delta) {
    // Actions may add or remove actions (and targets) while they step, so
    // each step looks its target up again instead of holding iterators.
    std::vector<Node*> targets;
    targets.reserve(targets_.size());
    for (const TargetEntry& entry : targets_) targets.push_back(entry.target);

    for (Node* target : targets) {
        TargetEntry* entry = findEntry(target);
        if (!entry || entry->paused) continue;
        // The copy is retained because a step may remove an action whose last reference is the
        // manager's. Actions added to this target during the loop are not in the copy and wait for
        // the next update.
        std::vector<Action*> actions = entry->actions;
        for (Action* action : actions) action->retain();
        for (Action* action : actions) {
            entry = findEntry(target);
            if (!entry) break;
            auto it = std::find(entry->actions.begin(), entry->actions.end(), action);
            // An earlier step in this loop removed the action, so it must not step again.
            if (it == entry->actions.end()) continue;
            action->step(delta);
            Director::markSceneDirty();
            if (action->isDone()) {
                // The step may have removed this action, which already stopped and released it; a
                // second lookup avoids releasing it twice.
                entry = findEntry(target);
                if (!entry) break;
                it = std::find(entry->actions.begin(), entry->actions.end(), action);
                if (it != entry->actions.end()) {
                    entry->actions.erase(it);
                    action->stop();
                    action->release();
                }
            }
        }
        for (Action* action : actions) action->release();
        entry = findEntry(target);
        // Emptied entries are dropped only after the loop. The pointer's distance from the start
        // of the vector gives the index to erase.
        if (entry && entry->actions.empty()) {
            targets_.erase(targets_.begin() + (entry - targets_.data()));
        }
    }
}

}  // namespace engine
