/*
 * Tags the event as Type::Touch and reserves room for MAX_TOUCHES pointers.
 */
#include "engine/2d/EventTouch.h"

namespace engine {

EventTouch::EventTouch() : Event(Type::Touch) { touches_.reserve(MAX_TOUCHES); }

}  // namespace engine
