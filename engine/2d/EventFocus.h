#pragma once

#include "engine/2d/Event.h"

namespace engine {
namespace ui {
class Widget;
}

// Focus moving from one widget to another (either may be none).
class EventFocus : public Event {
public:
    EventFocus(ui::Widget* widgetLosingFocus, ui::Widget* widgetGettingFocus);

    ui::Widget* getWidgetLosingFocus() const { return widgetLosingFocus_; }
    ui::Widget* getWidgetGettingFocus() const { return widgetGettingFocus_; }

private:
    ui::Widget* widgetLosingFocus_;
    ui::Widget* widgetGettingFocus_;
};

}  // namespace engine
