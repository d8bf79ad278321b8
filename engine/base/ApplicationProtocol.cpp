#include "engine/base/ApplicationProtocol.h"

#include "engine/base/ReleasePoolStack.h"

namespace engine {

ApplicationProtocol::~ApplicationProtocol() {
    ReleasePoolStack::destroyInstance();
}

}  // namespace engine
