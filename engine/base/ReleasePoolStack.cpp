#include "engine/base/ReleasePoolStack.h"

#include <algorithm>

#include "engine/base/Ref.h"
#include "engine/base/ReleasePool.h"

namespace engine {

namespace {
ReleasePoolStack* gInstance = nullptr;
}  // namespace

ReleasePoolStack* ReleasePoolStack::instance() {
    if (!gInstance) {
        gInstance = new ReleasePoolStack();
        // The base pool pushes itself through instance(), which now returns the new stack.
        new ReleasePool(kBasePoolName);
    }
    return gInstance;
}

void ReleasePoolStack::destroyInstance() {
    if (!gInstance) return;
    delete gInstance;
    gInstance = nullptr;
}

ReleasePoolStack::ReleasePoolStack() {
    pools_.reserve(10);
}

ReleasePoolStack::~ReleasePoolStack() {
    // Each pool pops itself from pools_ when destroyed.
    while (!pools_.empty()) delete pools_.back();
}

ReleasePool* ReleasePoolStack::getCurrentPool() const {
    return pools_.back();
}

bool ReleasePoolStack::isObjectInPools(const Ref* object) const {
    return std::any_of(pools_.begin(), pools_.end(),
                       [object](const ReleasePool* pool) { return pool->contains(object); });
}

void ReleasePoolStack::push(ReleasePool* pool) {
    pools_.push_back(pool);
}

void ReleasePoolStack::pop() {
    if (!pools_.empty()) pools_.pop_back();
}

}  // namespace engine
