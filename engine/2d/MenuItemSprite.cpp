/*
 * Keeps up to three child nodes as pictures and shows the one that fits the item's state. The
 * setters go through replaceImage, which keeps the slots and the child list in step, and then
 * through refreshImageVisibility, which picks the picture for an unselected item. The slots hold
 * no reference of their own, so each removal path empties the slot before the child is released.
 */
#include "engine/2d/MenuItemSprite.h"

#include <new>

#include "engine/base/Log.h"

namespace engine {

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                       Callback callback) {
    MenuItemSprite* item = new (std::nothrow) MenuItemSprite();
    if (item && item->initWithSprites(normalImage, selectedImage, disabledImage, std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemSprite::MenuItemSprite() = default;

MenuItemSprite::~MenuItemSprite() = default;

bool MenuItemSprite::initWithSprites(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                     Callback callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    callback_ = std::move(callback);
    selected_ = false;
    // Must be set before the pictures: the setters below call refreshImageVisibility, which reads
    // it.
    enabled_ = true;
    setNormalImage(normalImage);
    setSelectedImage(selectedImage);
    setDisabledImage(disabledImage);
    if (normalImage_) setContentSize(normalImage_->getContentSize());
    setColorCascade(true);
    setOpacityCascade(true);
    return true;
}

bool MenuItemSprite::replaceImage(Node** slot, Node* image, const char* what) {
    if (image == *slot) return false;
    if (image) {
        if (image->getParent() != nullptr) {
            // On refusal the slot is untouched and the caller skips its refresh, so the old
            // picture stays as it was.
            log("MenuItemSprite: the %s picture already has a parent; the item keeps its own", what);
            return false;
        }
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    // Forget the old picture before removing it: removal releases it.
    Node* old = *slot;
    *slot = image;
    // This reaches the override of removeChild, whose forgetImage no longer finds the old picture
    // in this slot and so leaves the new one alone.
    if (old) removeChild(old, true);
    return true;
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (!replaceImage(&normalImage_, image, "normal")) return;
    if (normalImage_) setContentSize(normalImage_->getContentSize());
    refreshImageVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    // The normal picture is already a child of this item, so replaceImage would refuse it with a
    // log line; here it is passed over quietly. Null goes on and empties the slot.
    if (image != nullptr && image == normalImage_) return;
    if (!replaceImage(&selectedImage_, image, "selected")) return;
    refreshImageVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    if (image != nullptr && image == normalImage_) return;
    if (!replaceImage(&disabledImage_, image, "disabled")) return;
    refreshImageVisibility();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    if (!normalImage_) return;
    if (disabledImage_) disabledImage_->setVisible(false);
    if (selectedImage_) {
        normalImage_->setVisible(false);
        selectedImage_->setVisible(true);
    } else {
        // Without a selected picture the normal one stands in, even on an item whose disabled
        // picture was showing.
        normalImage_->setVisible(true);
    }
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    refreshImageVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    MenuItem::setEnabled(enabled);
    refreshImageVisibility();
}

void MenuItemSprite::forgetImage(Node* image) {
    if (image == nullptr) return;
    if (normalImage_ == image) normalImage_ = nullptr;
    if (selectedImage_ == image) selectedImage_ = nullptr;
    if (disabledImage_ == image) disabledImage_ = nullptr;
}

void MenuItemSprite::removeChild(Node* child, bool cleanup) {
    forgetImage(child);
    MenuItem::removeChild(child, cleanup);
}

void MenuItemSprite::removeAllChildrenAndCleanup(bool cleanup) {
    normalImage_ = selectedImage_ = disabledImage_ = nullptr;
    MenuItem::removeAllChildrenAndCleanup(cleanup);
}

void MenuItemSprite::refreshImageVisibility() {
    // A disabled item without a disabled picture still shows its normal one. With both pictures,
    // disabling gives showNormal false: normal hidden, disabled shown.
    const bool showNormal = enabled_ || disabledImage_ == nullptr;
    if (normalImage_) normalImage_->setVisible(showNormal);
    if (selectedImage_) selectedImage_->setVisible(false);
    if (disabledImage_) disabledImage_->setVisible(!showNormal);
}

}  // namespace engine
