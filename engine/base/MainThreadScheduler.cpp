/*
 * Stores one plain pointer, null at first, that the setter overwrites and the getter returns.
 */
#include "engine/base/MainThreadScheduler.h"

namespace engine {

namespace {
Scheduler* registeredScheduler = nullptr;
}

void setMainThreadScheduler(Scheduler* scheduler) {
    registeredScheduler = scheduler;
}

Scheduler* mainThreadScheduler() {
    return registeredScheduler;
}

}  // namespace engine
