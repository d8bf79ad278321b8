/*
 * Tags the event as Type::Focus and stores both widget pointers as given.
 */
#include "engine/2d/EventFocus.h"

namespace engine {

EventFocus::EventFocus(ui::Widget* widgetLosingFocus, ui::Widget* widgetGettingFocus)
    : Event(Type::Focus), widgetLosingFocus_(widgetLosingFocus), widgetGettingFocus_(widgetGettingFocus) {}

}  // namespace engine
