#pragma once

#include "engine/2d/MenuItem.h"

namespace engine {

// A menu item showing one of three pictures: normal, selected (while a touch
// rests on it) and disabled. Each picture is a child node of the item
// (normally a Sprite, anchored at its lower-left corner); any of them may be
// absent. The item's content size is the normal picture's, so an item
// without one can never be hit. At most one picture is visible at a time.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normalImage, Node* selectedImage, Node* disabledImage = nullptr,
                                  Callback callback = Callback());

    ~MenuItemSprite() override;

    void selected() override;
    void unselected() override;
    // Switches pictures when the value changes.
    void setEnabled(bool enabled) override;
    // Removing a picture by hand empties its slot.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenAndCleanup(bool cleanup) override;

    // Normal picture when enabled (or when there is no disabled picture),
    // otherwise the disabled one.
    virtual void refreshImageVisibility();

    bool initWithSprites(Node* normalImage, Node* selectedImage, Node* disabledImage, Callback callback);

    // Each setter adds the new picture as a child and removes the old one
    // (with cleanup). Giving a slot the picture it already has, or the
    // selected or disabled slot the current normal picture, changes nothing;
    // a node that already has another parent is refused with a log line.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normalImage_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabledImage_; }

protected:
    MenuItemSprite();

private:
    // Replaces *slot; false when nothing was changed.
    bool replaceImage(Node** slot, Node* image, const char* what);
    void forgetImage(Node* image);

    // Children of this item; the child list holds the references.
    Node* normalImage_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabledImage_ = nullptr;
};

}  // namespace engine
