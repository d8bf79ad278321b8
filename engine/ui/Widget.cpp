/*
 * Gives a node the behaviour of a user interface element: layout relative to its parent, enabled
 * and highlighted states, touch handling and a single focused widget. A touch starts in
 * onTouchBegan, which accepts or declines it, and goes on through onTouchMoved to onTouchEnded or
 * onTouchCancelled; the camera that passed the first hit test is kept in hitCamera_ for the later
 * ones. State changes call the look methods, which are empty here and left to subclasses.
 * Callbacks may remove the widget, so the touch handlers hold a reference to it while notifying
 * them.
 */
#include "engine/ui/Widget.h"

#include <new>

#include "engine/2d/Camera.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventFocus.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/Touch.h"
#include "engine/base/Rect.h"

namespace engine {
namespace ui {

namespace {

// Plain global: widgets are main-thread only. Cleared by the focused
// widget's destructor.
Widget* gFocusedWidget = nullptr;

}  // namespace

Widget* Widget::create() {
    Widget* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        // Until init succeeds the widget belongs to this function and is deleted on failure;
        // afterwards autorelease hands it to the pool, and a caller who wants to keep it must
        // retain it or add it to a parent.
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget* Widget::getFocusedWidget() {
    return gFocusedWidget;
}

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's lambdas capture this, so it has to be taken out of the dispatcher before the
    // widget goes.
    setTouchEnabled(false);
    if (gFocusedWidget == this) gFocusedWidget = nullptr;
}

std::string Widget::getDescription() const {
    return "Widget";
}

bool Widget::init() {
    if (!ProtectedNode::init()) return false;
    // The virtual buildPictures runs before showNormalLook, which needs the sprites a subclass
    // makes there.
    buildPictures();
    bright_ = true;
    brightStyle_ = BrightStyle::Normal;
    showNormalLook();
    focusChangedCallback_ = [this](Widget* losing, Widget* gaining) { onFocusChange(losing, gaining); };
    setAnchorPoint(Vec2(0.5f, 0.5f));
    keepContentSize(true);
    return true;
}

// ---------------------------------------------------------------- size and layout

void Widget::setContentSize(const Size& size) {
    if (size == contentSize_) return;
    ProtectedNode::setContentSize(size);
    // Keeps the requested size even when the picture's size replaces it on the next line, so that
    // keepContentSize(false) can restore it.
    customSize_ = size;
    if (!unifySize_ && ignoreSize_) ProtectedNode::setContentSize(getPictureSize());
    if (running_ && !usingLayoutComponent_) {
        const Node* parent = parentWidget();
        if (parent == nullptr) parent = parent_;
        const Size parentSize = parent ? parent->getContentSize() : Size::ZERO;
        // Keeps the percentage in step with a size set in points: 100 in a parent 400 wide gives
        // 0.25. A parent without extent gives 0 rather than a division by zero.
        sizePercent_.x = parentSize.width > 0.0f ? customSize_.width / parentSize.width : 0.0f;
        sizePercent_.y = parentSize.height > 0.0f ? customSize_.height / parentSize.height : 0.0f;
    }
    onSizeChanged();
}

void Widget::setSizePercent(const Vec2& percent) {
    sizePercent_ = percent;
    // Outside the running scene the value is only stored; onEnter does the layout.
    if (!running_ || sizeType_ != SizeType::Percent) return;
    refreshLayoutFromParent();
}

void Widget::setPositionPercent(const Vec2& percent) {
    positionPercent_ = percent;
    if (!running_ || positionType_ != PositionType::Percent) return;
    refreshLayoutFromParent();
}

Size Widget::getLayoutSize() const {
    return contentSize_;
}

void Widget::refreshLayoutFromParent() {
    const Size parentSize = parent_ ? parent_->getContentSize() : Size::ZERO;
    // Size and position each work in one of two directions. In percent mode the percentage
    // decides: half of a 200 wide parent gives 100. Otherwise the points decide and the percentage
    // is recomputed from them.
    if (sizeType_ == SizeType::Percent) {
        const Size size(parentSize.width * sizePercent_.x, parentSize.height * sizePercent_.y);
        if (!(size == contentSize_)) {
            ProtectedNode::setContentSize(size);
            customSize_ = size;
            if (!unifySize_ && ignoreSize_) ProtectedNode::setContentSize(getPictureSize());
        }
    } else {
        sizePercent_.x = parentSize.width > 0.0f ? customSize_.width / parentSize.width : 0.0f;
        sizePercent_.y = parentSize.height > 0.0f ? customSize_.height / parentSize.height : 0.0f;
    }
    if (positionType_ == PositionType::Percent) {
        setPosition(parentSize.width * positionPercent_.x, parentSize.height * positionPercent_.y);
    } else {
        positionPercent_.x = parentSize.width > 0.0f ? position_.x / parentSize.width : 0.0f;
        positionPercent_.y = parentSize.height > 0.0f ? position_.y / parentSize.height : 0.0f;
    }
}

void Widget::keepContentSize(bool ignore) {
    if (unifySize_) {
        // Under unifySize_ the ignore argument has no effect; the custom size is simply applied
        // again.
        setContentSize(customSize_);
        return;
    }
    if (ignoreSize_ == ignore) return;
    ignoreSize_ = ignore;
    // The custom size is kept, so turning ignore off again brings it back.
    ProtectedNode::setContentSize(ignore ? getPictureSize() : customSize_);
    onSizeChanged();
}

Node* Widget::getPictureNode() {
    return this;
}

Size Widget::getPictureSize() const {
    return contentSize_;
}

void Widget::onSizeChanged() {
    if (usingLayoutComponent_) return;
    // Percentages in child widgets depend on this size, so each direct child widget is laid out
    // again.
    for (Node* child : children_) {
        if (auto* widget = dynamic_cast<Widget*>(child)) widget->refreshLayoutFromParent();
    }
}

void Widget::onEnter() {
    // Applies percentages that were only stored while the widget was not running.
    if (!usingLayoutComponent_) refreshLayoutFromParent();
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    unscheduleFrameUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!visible_) return;
    // Fitting before drawing lets subclasses collect size changes and resolve them once per visit.
    fitPictures();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// ---------------------------------------------------------------- states

void Widget::setEnabled(bool enabled) {
    enabled_ = bright_ = enabled;
    if (enabled) {
        brightStyle_ = BrightStyle::Normal;
        showNormalLook();
    } else {
        showDisabledLook();
    }
}

void Widget::setHighlighted(bool highlighted) {
    // onTouchMoved calls this for every move, so an unchanged state returns early.
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    // A widget that is not bright keeps the disabled look whether highlighted or not.
    if (!bright_) {
        showDisabledLook();
    } else if (highlighted) {
        if (brightStyle_ != BrightStyle::Highlight) {
            brightStyle_ = BrightStyle::Highlight;
            showPressedLook();
        }
    } else if (brightStyle_ != BrightStyle::Normal) {
        brightStyle_ = BrightStyle::Normal;
        showNormalLook();
    }
}

void Widget::setFlippedX(bool flipped) {
    flippedX_ = flipped;
}

bool Widget::isFlippedX() const {
    return flippedX_;
}

void Widget::setFlippedY(bool flipped) {
    flippedY_ = flipped;
}

bool Widget::isFlippedY() const {
    return flippedY_;
}

void Widget::buildPictures() {}

void Widget::showNormalLook() {}

void Widget::showPressedLook() {}

void Widget::showDisabledLook() {}

void Widget::fitPictures() {}

// ---------------------------------------------------------------- touches

void Widget::setTouchEnabled(bool enabled) {
    // The listener exists only while touch is enabled. Returning early on an unchanged state
    // prevents registering a second one.
    if (enabled == touchEnabled_) return;
    touchEnabled_ = enabled;
    if (enabled) {
        touchListener_ = EventListenerTouchOneByOne::create();
        if (!touchListener_) return;
        touchListener_->setSwallowing(true);
        touchListener_->onTouchBegan = [this](Touch* touch, Event* event) {
            return onTouchBegan(touch, event);
        };
        touchListener_->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        touchListener_->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        touchListener_->onTouchCancelled = [this](Touch* touch, Event* event) {
            onTouchCancelled(touch, event);
        };
        if (eventDispatcher_) eventDispatcher_->addNodeListener(touchListener_.get(), this);
    } else if (touchListener_) {
        if (eventDispatcher_) eventDispatcher_->removeEventListener(touchListener_.get());
        touchListener_.reset();
    }
}

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hit) const {
    const Rect area(Vec2(), contentSize_);
    return hitTestScreenPoint(point, camera, worldToLocalMatrix(), area, hit);
}

Widget* Widget::parentWidget() const {
    // Plain nodes in between are skipped, so this finds the nearest widget at any height.
    for (Node* node = parent_; node != nullptr; node = node->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(node)) return widget;
    }
    return nullptr;
}

bool Widget::ancestorWidgetsEnabled() const {
    for (const Widget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (!widget->isEnabled()) return false;
    }
    return true;
}

bool Widget::ancestorsVisible() const {
    for (const Node* node = parent_; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

void Widget::propagateTouch(TouchEventType type, Touch* touch) {
    if (!propagateTouchEvents_) return;
    // Unlike parentWidget, this looks at the direct parent only: a plain node in between ends the
    // propagation.
    auto* parent = dynamic_cast<Widget*>(parent_);
    if (parent == nullptr) return;
    const Camera* saved = parent->hitCamera_;
    // The parent borrows the camera of this touch for the call and gets its own back afterwards,
    // as it may be handling another touch itself.
    parent->hitCamera_ = hitCamera_;
    parent->passTouchToParent(type, this, touch);
    parent->hitCamera_ = saved;
}

void Widget::passTouchToParent(TouchEventType type, Widget* sender, Touch* touch) {
    // Hands the event on up the chain with the original sender unchanged.
    auto* parent = dynamic_cast<Widget*>(parent_);
    if (parent == nullptr) return;
    const Camera* saved = parent->hitCamera_;
    parent->hitCamera_ = hitCamera_;
    parent->passTouchToParent(type, sender, touch);
    parent->hitCamera_ = saved;
}

bool Widget::onTouchBegan(Touch* touch, Event* /*event*/) {
    hit_ = false;
    // Hidden or disabled ancestors block the touch too, though the widget's own flags say nothing
    // about them.
    if (visible_ && enabled_ && ancestorWidgetsEnabled() && ancestorsVisible()) {
        touchBeganPosition_ = touch->getLocation();
        const Camera* camera = Camera::getVisitingCamera();
        // No clipping layouts exist in this engine, so nothing above can
        // exclude the point.
        if (hitTest(touchBeganPosition_, camera, nullptr)) {
            hitCamera_ = camera;
            hit_ = true;
        }
    }
    if (!hit_) return false;

    setHighlighted(true);
    propagateTouch(TouchEventType::Began, touch);
    // The callback may remove this widget from the tree.
    RefPtr<Widget> keepAlive(this);
    notifyTouch(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/) {
    touchMovedPosition_ = touch->getLocation();
    // Sliding off the widget removes the highlight and sliding back restores it, which decides
    // between click and cancel at the end.
    setHighlighted(hitTest(touchMovedPosition_, hitCamera_, nullptr));
    propagateTouch(TouchEventType::Moved, touch);
    RefPtr<Widget> keepAlive(this);
    notifyTouch(TouchEventType::Moved);
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/) {
    touchEndedPosition_ = touch->getLocation();
    propagateTouch(TouchEventType::Ended, touch);
    // Read before setHighlighted(false) clears it. If the last move was outside the widget, the
    // touch callback gets Cancelled rather than Ended.
    const bool wasHighlighted = highlighted_;
    setHighlighted(false);
    if (wasHighlighted) {
        fireClick();
    } else {
        fireCancel();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/) {
    propagateTouch(TouchEventType::Cancelled, touch);
    setHighlighted(false);
    fireCancel();
}

void Widget::fireClick() {
    RefPtr<Widget> keepAlive(this);
    // Focus moves before the callbacks run, so they already see the new focus.
    if (focusEnabled_ && !focused_) dispatchFocusChange(gFocusedWidget, this);
    notifyTouch(TouchEventType::Ended);
    if (clickCallback_) {
        // A copy: the callback may replace itself.
        ClickCallback callback = clickCallback_;
        callback(this);
    }
}

void Widget::fireCancel() {
    RefPtr<Widget> keepAlive(this);
    notifyTouch(TouchEventType::Cancelled);
}

void Widget::notifyTouch(TouchEventType type) {
    if (!touchCallback_) return;
    // A copy: the callback may replace itself.
    TouchCallback callback = touchCallback_;
    callback(this, type);
}

// ---------------------------------------------------------------- focus

void Widget::dispatchFocusChange(Widget* losing, Widget* gaining) {
    // A losing widget that does not hold the focus is replaced by the one recorded as focused.
    if (losing != nullptr && !losing->isFocused()) losing = gFocusedWidget;
    if (losing == gaining) return;
    // The default callback, onFocusChange, updates both widgets and gFocusedWidget; running it a
    // second time for the losing side repeats the same values.
    if (gaining && gaining->focusChangedCallback_) gaining->focusChangedCallback_(losing, gaining);
    if (losing && losing->focusChangedCallback_) losing->focusChangedCallback_(losing, gaining);
    if (eventDispatcher_) {
        EventFocus event(losing, gaining);
        eventDispatcher_->dispatchEvent(&event);
    }
}

void Widget::onFocusChange(Widget* losing, Widget* gaining) {
    if (losing) losing->setFocused(false);
    if (gaining) gaining->setFocused(true);
    gFocusedWidget = gaining;
}

}  // namespace ui
}  // namespace engine
