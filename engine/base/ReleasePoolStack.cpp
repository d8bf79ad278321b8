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
    _pools.reserve(10);
}

ReleasePoolStack::~ReleasePoolStack() {
    // Each pool pops itself from _pools when destroyed.
    while (!_pools.empty()) delete _pools.back();
}

ReleasePool* ReleasePoolStack::getCurrentPool() const {
    return _pools.back();
}

bool ReleasePoolStack::isObjectInPools(const Ref* object) const {
    return std::any_of(_pools.begin(), _pools.end(),
                       [object](const ReleasePool* pool) { return pool->contains(object); });
}

void ReleasePoolStack::push(ReleasePool* pool) {
    _pools.push_back(pool);
}

void ReleasePoolStack::pop() {
    if (!_pools.empty()) _pools.pop_back();
}

}  // namespace engine
