/*
 * Records the application under construction as the live one and, on destruction, gives up the
 * slot and destroys the release pools.
 */
#include "engine/base/ApplicationProtocol.h"

#include "engine/base/ReleasePoolStack.h"

namespace engine {

namespace {
ApplicationProtocol* liveApplication = nullptr;
}

ApplicationProtocol* ApplicationProtocol::current() {
    return liveApplication;
}

ApplicationProtocol::ApplicationProtocol() {
    liveApplication = this;
}

ApplicationProtocol::~ApplicationProtocol() {
    // A newer application that has taken the slot keeps it.
    if (liveApplication == this) liveApplication = nullptr;
    ReleasePoolStack::destroyInstance();
}

}  // namespace engine
