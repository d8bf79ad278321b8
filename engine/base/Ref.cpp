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

Ref::Ref() : referenceCount_(1), serialNumber_(++gSerialCounter) {}

Ref::~Ref() = default;

void Ref::retain() {
    ++referenceCount_;
}

void Ref::release() {
    --referenceCount_;
    if (referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    ReleasePoolStack::instance()->getCurrentPool()->addObject(this);
    return this;
}

}  // namespace engine
