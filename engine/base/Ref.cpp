#include "engine/base/Ref.h"

#include <atomic>

#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"

namespace engine {

namespace {
// Objects may be constructed on worker threads (decoded images, download tasks), so the
// serial counter is the one shared piece that needs to be atomic.
std::atomic<unsigned int> gSerialCounter{0};
}  // namespace

Ref::Ref() : _referenceCount(1), _serialNumber(++gSerialCounter) {}

Ref::~Ref() = default;

void Ref::retain() {
    ++_referenceCount;
}

void Ref::release() {
    --_referenceCount;
    if (_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    ReleasePoolStack::instance()->getCurrentPool()->addObject(this);
    return this;
}

}  // namespace engine
