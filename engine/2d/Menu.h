#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/2d/Layer.h"

namespace engine {

class Camera;
class MenuItem;

// A full-window layer whose children are menu items, driven by one
// swallowing one-by-one touch listener bound to the menu (the node removes
// it when it goes away). A touch that begins on an enabled, visible item is
// claimed: the item shows itself selected, moving hands the selection to
// whatever item is under the touch (or none), and the release activates the
// item still selected. A touch that begins elsewhere is not claimed and
// goes on to the listeners below. One touch at a time.
class Menu : public Layer {
public:
    enum class State : int { Waiting = 0, TrackingTouch = 1 };

    // An empty menu.
    static Menu* create();
    // Items in z-order: the first is drawn first and hit-tested first. Null
    // entries are skipped.
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithItems(const std::vector<MenuItem*>& items);

    ~Menu() override;
    // "<Menu | Tag = %d>"
    std::string getDescription() const override;
    bool init() override;

    // Removing the selected item (or all children) forgets the selection.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenAndCleanup(bool cleanup) override;
    // Leaving the running scene mid-touch unselects and stops tracking.
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // --- menu operations, in slot order ---
    // A disabled menu claims no touch.
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    // The first child, in child order, that is an enabled and visible item
    // whose rectangle the touch's ray through camera meets; none otherwise.
    virtual MenuItem* itemAtTouch(Touch* touch, const Camera* camera);

    bool initWithItems(const std::vector<MenuItem*>& items);

    State getState() const { return state_; }
    MenuItem* getSelectedItem() const { return selectedItem_; }

protected:
    Menu();

private:
    bool enabled_ = false;
    State state_ = State::Waiting;
    // A child of this menu, so not retained; forgotten when it is removed.
    MenuItem* selectedItem_ = nullptr;
    // The camera that was visiting when the tracked touch began.
    const Camera* selectedWithCamera_ = nullptr;
};

}  // namespace engine
