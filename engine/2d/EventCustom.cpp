/*
 * Builds a custom event around its own copy of the name.
 */
#include "engine/2d/EventCustom.h"

namespace engine {

EventCustom::EventCustom(const std::string& eventName) : Event(Type::Custom), eventName_(eventName) {}

}  // namespace engine
