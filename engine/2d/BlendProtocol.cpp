/*
 * Defines the virtual destructor, so deletion through the interface reaches the derived class.
 */
#include "engine/2d/BlendProtocol.h"

namespace engine {

BlendProtocol::~BlendProtocol() = default;

}  // namespace engine
