#pragma once

#include <functional>
#include <string>

#include "engine/2d/Node.h"

namespace engine {

// One entry of a menu: a node with a selected flag (shown while a touch
// rests on it), an enabled flag (a disabled item is never hit and never
// activates) and the callback that activation calls with the item. The menu
// that owns the item as a child drives all three. Main thread only.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create();
    static MenuItem* create(Callback callback);

    ~MenuItem() override;
    // "<MenuItem | tag = %d>"
    std::string getDescription() const override;
    bool init() override;

    // --- item operations, in slot order ---
    // Calls the callback with this item when enabled and a callback is set.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    virtual bool isSelected() const;

    // Anchor (0.5, 0.5), not selected, enabled.
    bool initWithCallback(Callback callback);
    void setCallback(Callback callback) { callback_ = std::move(callback); }

protected:
    MenuItem();

    bool selected_ = false;
    bool enabled_ = false;
    Callback callback_;
};

}  // namespace engine
