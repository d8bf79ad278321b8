#include "engine/base/ReleasePool.h"

#include <algorithm>
#include <utility>

#include "engine/base/Ref.h"
#include "engine/base/ReleasePoolStack.h"

namespace engine {

ReleasePool::ReleasePool(std::string name) : _name(std::move(name)) {
    _objects.reserve(150);
    ReleasePoolStack::instance()->push(this);
}

ReleasePool::~ReleasePool() {
    // Releasing may autorelease further objects into this very pool; keep clearing until it
    // stays empty so nothing handed to it is lost when it goes away.
    while (!_objects.empty()) clear();
    ReleasePoolStack::instance()->pop();
}

void ReleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void ReleasePool::clear() {
    std::vector<Ref*> releasing;
    releasing.swap(_objects);
    for (Ref* object : releasing) object->release();
}

bool ReleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

}  // namespace engine
