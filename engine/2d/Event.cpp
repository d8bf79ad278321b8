/*
 * Sets an event's type; it starts unstopped and without a target.
 */
#include "engine/2d/Event.h"

namespace engine {

Event::Event(Type type) : type_(type) {}

Event::~Event() = default;

}  // namespace engine
