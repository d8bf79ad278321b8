/*
 * Tags the event as Type::Keyboard and stores key code and state.
 */
#include "engine/2d/EventKeyboard.h"

namespace engine {

EventKeyboard::EventKeyboard(int keyCode, bool pressed) : Event(Type::Keyboard), keyCode_(keyCode), pressed_(pressed) {}

}  // namespace engine
