#include "engine/base/ReleasePool.h"

#include <algorithm>
#include <utility>

#include "engine/base/Ref.h"
#include "engine/base/ReleasePoolStack.h"

namespace engine {

ReleasePool::ReleasePool(std::string name) : name_(std::move(name)) {
    objects_.reserve(150);
    ReleasePoolStack::instance()->push(this);
}

ReleasePool::~ReleasePool() {
    // Releasing may autorelease further objects into this very pool; keep clearing until it
    // stays empty so nothing handed to it is lost when it goes away.
    while (!objects_.empty()) clear();
    ReleasePoolStack::instance()->pop();
}

void ReleasePool::addObject(Ref* object) {
    objects_.push_back(object);
}

void ReleasePool::clear() {
    std::vector<Ref*> releasing;
    releasing.swap(objects_);
    for (Ref* object : releasing) object->release();
}

bool ReleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
