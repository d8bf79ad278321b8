/*
 * Turns a touch on one of the menu's children into a selection and, on release, into the item's
 * activation. initWithItems adds the items and binds a listener that forwards to the four touch
 * handlers. These share the state, the selected item and the camera: onTouchBegan sets them,
 * onTouchMoved moves the selection, and onTouchEnded, onTouchCancelled and onExit put the menu
 * back to waiting.
 */
#include "engine/2d/Menu.h"

#include <cstdio>
#include <new>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/Touch.h"
#include "engine/base/RefPtr.h"

namespace engine {

Menu* Menu::create() {
    return createWithItems({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithItems(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) {
    Menu* menu = new (std::nothrow) Menu();
    if (menu && menu->initWithItems(items)) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

Menu::Menu() = default;

Menu::~Menu() = default;

std::string Menu::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Menu | Tag = %d>", tag_);
    return text;
}

bool Menu::init() {
    return initWithItems({});
}

bool Menu::initWithItems(const std::vector<MenuItem*>& items) {
    // Calls the base by name: a plain init() would reach Menu::init, which calls this method again
    // without end.
    if (!Layer::init()) return false;
    enabled_ = true;
    setAnchorIgnoredForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    const Size size = director_ ? director_->getWindowSize() : Size::ZERO;
    setContentSize(size);
    // The anchor is ignored for position, so this puts the menu's origin, not its middle, at the
    // window's centre. In a 480x320 window the origin is at (240, 160), and an item at (0, 0)
    // appears mid-screen.
    setPosition(size.width * 0.5f, size.height * 0.5f);

    int z = 0;
    for (MenuItem* item : items) {
        if (item == nullptr) continue;
        addChild(item, z);
        // Only real items use up a z value: {A, null, B} gives A 0 and B 1.
        ++z;
    }
    selectedItem_ = nullptr;
    state_ = State::Waiting;
    setColorCascade(true);
    setOpacityCascade(true);

    // The dispatcher holds the listener; the node removes it on destruction.
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    if (listener == nullptr) return false;
    listener->setSwallowing(true);
    // The lambdas hold a bare pointer to the menu. That works because ~Node removes the node's
    // listeners from the dispatcher.
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    if (eventDispatcher_) eventDispatcher_->addNodeListener(listener, this);
    return true;
}

void Menu::removeChild(Node* child, bool cleanup) {
    if (child != nullptr && child == selectedItem_) selectedItem_ = nullptr;
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenAndCleanup(bool cleanup) {
    selectedItem_ = nullptr;
    Layer::removeAllChildrenAndCleanup(cleanup);
}

void Menu::onExit() {
    // Without this reset the state would stay TrackingTouch and onTouchBegan would refuse later
    // touches.
    if (state_ == State::TrackingTouch) {
        if (selectedItem_) {
            selectedItem_->unselected();
            selectedItem_ = nullptr;
        }
        state_ = State::Waiting;
        selectedWithCamera_ = nullptr;
    }
    Layer::onExit();
}

bool Menu::isEnabled() const {
    return enabled_;
}

void Menu::setEnabled(bool enabled) {
    // Read only when a touch begins, so a touch already being tracked runs on to its end.
    enabled_ = enabled;
}

MenuItem* Menu::itemAtTouch(Touch* touch, const Camera* camera) {
    const Vec2 location = touch->getLocation();
    for (Node* child : children_) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
        // The touch is tested in the item's own space, where its rectangle starts at (0, 0)
        // whatever its position, scale or rotation.
        const Rect area(Vec2(), item->getContentSize());
        if (hitTestScreenPoint(location, camera, item->worldToLocalMatrix(), area, nullptr)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
    const Camera* camera = Camera::getVisitingCamera();
    if (state_ != State::Waiting || !visible_ || !enabled_ || camera == nullptr) return false;
    // isVisible tells only a node's own flag, so a hidden ancestor has to be looked for up the
    // chain.
    for (const Node* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    selectedItem_ = itemAtTouch(touch, camera);
    if (selectedItem_ == nullptr) return false;
    state_ = State::TrackingTouch;
    selectedWithCamera_ = camera;
    selectedItem_->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
    MenuItem* current = itemAtTouch(touch, selectedWithCamera_);
    // Either side may be null: sliding from A over a gap to B gives A, null, B, and each item on
    // the way is told once.
    if (current == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = current;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {
    // The item's callback may remove the item or the whole menu.
    RefPtr<Menu> keepAlive(this);
    if (selectedItem_) {
        RefPtr<MenuItem> item(selectedItem_);
        // Cleared before the callback runs, so removing the item or leaving the scene from there
        // finds no selection to undo.
        selectedItem_ = nullptr;
        item->unselected();
        item->activate();
    }
    state_ = State::Waiting;
    selectedWithCamera_ = nullptr;
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
    RefPtr<Menu> keepAlive(this);
    if (selectedItem_) {
        selectedItem_->unselected();
        selectedItem_ = nullptr;
    }
    state_ = State::Waiting;
    selectedWithCamera_ = nullptr;
}

}  // namespace engine
