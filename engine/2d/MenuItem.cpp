#include "engine/2d/MenuItem.h"

#include <cstdio>
#include <new>

#include "engine/2d/Director.h"
#include "engine/base/RefPtr.h"

namespace engine {

MenuItem* MenuItem::create() {
    return create(Callback());
}

MenuItem* MenuItem::create(Callback callback) {
    MenuItem* item = new (std::nothrow) MenuItem();
    if (item && item->initWithCallback(std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItem::MenuItem() = default;

MenuItem::~MenuItem() = default;

std::string MenuItem::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<MenuItem | tag = %d>", tag_);
    return text;
}

bool MenuItem::init() {
    return initWithCallback(Callback());
}

bool MenuItem::initWithCallback(Callback callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    callback_ = std::move(callback);
    enabled_ = true;
    selected_ = false;
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item (or its whole menu) from the tree:
    // both the item and the callback object must outlive the call.
    RefPtr<MenuItem> keepAlive(this);
    Callback callback = callback_;
    callback(this);
}

// A subclass shows the state in its pictures: the scene is to be drawn again.
void MenuItem::selected() {
    selected_ = true;
    Director::markSceneDirty();
}

void MenuItem::unselected() {
    selected_ = false;
    Director::markSceneDirty();
}

bool MenuItem::isEnabled() const {
    return enabled_;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    Director::markSceneDirty();
}

bool MenuItem::isSelected() const {
    return selected_;
}

}  // namespace engine
