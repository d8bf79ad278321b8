#pragma once

#include <functional>
#include <string>

#include "engine/2d/ProtectedNode.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"

namespace engine {

class Camera;
class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

// The base of touchable interface elements. A widget owns a swallowing
// one-by-one touch listener (while touch is enabled) bound to itself, and
// claims a touch that begins inside its rectangle (0, 0, content size) as
// seen through the camera that is visiting when the touch begins; later
// phases are hit-tested through that same camera. While the touch rests on
// it the widget is highlighted (pressed look). Callbacks: the touch-event
// callback hears every phase of a claimed touch (ended when the release
// was over the widget, cancelled otherwise), and the click callback runs
// after the ended notice. A widget that is disabled, invisible, or under a
// disabled widget or an invisible node claims nothing, so the touch goes on
// to the listeners below. Main thread only.
class Widget : public ProtectedNode {
public:
    enum class TouchEventType : int { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };
    enum class BrightStyle : int { None = -1, Normal = 0, Highlight = 1 };
    enum class SizeType : int { Absolute = 0, Percent = 1 };
    enum class PositionType : int { Absolute = 0, Percent = 1 };
    // Where a picture comes from: an image file, or a sprite frame name.
    enum class PictureKind : int { LocalFile = 0, FrameName = 1 };

    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;
    using FocusChangedCallback = std::function<void(Widget* losing, Widget* gaining)>;

    static Widget* create();

    // The widget that has the focus (a click gives it), or none.
    static Widget* getFocusedWidget();

    ~Widget() override;
    // "Widget"
    std::string getDescription() const override;
    bool init() override;
    // The size asked for becomes the custom size; a widget that follows its
    // picture (content size kept) stays at the picture's size.
    void setContentSize(const Size& size) override;
    void onEnter() override;
    void onExit() override;
    using ProtectedNode::visit;
    // Fits the pictures to the content size first when visible.
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

    // --- widget operations, in slot order ---
    virtual void setEnabled(bool enabled);
    virtual void setTouchEnabled(bool enabled);
    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const;
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const;
    virtual void setSizePercent(const Vec2& percent);
    virtual Size getLayoutSize() const;
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hit) const;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // With ignore on, the content size follows the picture's size.
    virtual void keepContentSize(bool ignore);
    virtual Node* getPictureNode();
    virtual Size getPictureSize() const;
    // A phase of a touch claimed by a descendant widget; passed on upwards.
    virtual void passTouchToParent(TouchEventType type, Widget* sender, Touch* touch);
    virtual void onSizeChanged();
    virtual void buildPictures();
    virtual void showNormalLook();
    virtual void showPressedLook();
    virtual void showDisabledLook();
    virtual void fireClick();
    virtual void fireCancel();
    virtual void fitPictures();

    bool isEnabled() const { return enabled_; }
    bool isBright() const { return bright_; }
    BrightStyle getBrightStyle() const { return brightStyle_; }
    bool isTouchEnabled() const { return touchEnabled_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isContentSizeKept() const { return ignoreSize_; }
    const Size& getCustomSize() const { return customSize_; }
    void setSizeType(SizeType type) { sizeType_ = type; }
    SizeType getSizeType() const { return sizeType_; }
    const Vec2& getSizePercent() const { return sizePercent_; }
    void setPositionType(PositionType type) { positionType_ = type; }
    PositionType getPositionType() const { return positionType_; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return positionPercent_; }
    void setPropagateTouchEvents(bool propagate) { propagateTouchEvents_ = propagate; }
    bool isPropagateTouchEvents() const { return propagateTouchEvents_; }

    void setTouchHandler(TouchCallback callback) { touchCallback_ = std::move(callback); }
    void setClickHandler(ClickCallback callback) { clickCallback_ = std::move(callback); }
    void setFocusChangedHandler(FocusChangedCallback callback) {
        focusChangedCallback_ = std::move(callback);
    }

    bool isFocused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }
    bool isFocusEnabled() const { return focusEnabled_; }
    void setFocusEnabled(bool enabled) { focusEnabled_ = enabled; }

    // The camera the current touch began under, and the touch's positions
    // in scene coordinates.
    const Camera* getHitCamera() const { return hitCamera_; }
    bool isHit() const { return hit_; }
    const Vec2& getTouchBeganPosition() const { return touchBeganPosition_; }
    const Vec2& getTouchMovedPosition() const { return touchMovedPosition_; }
    const Vec2& getTouchEndedPosition() const { return touchEndedPosition_; }

    EventListenerTouchOneByOne* getTouchListener() const { return touchListener_.get(); }

protected:
    Widget();

    // The nearest ancestor that is a widget, or none.
    Widget* parentWidget() const;
    // Focus moves from losing (or, when that one is not focused, from the
    // focused widget) to gaining: both focus callbacks, then a focus event.
    void dispatchFocusChange(Widget* losing, Widget* gaining);
    // Re-reads size and position from the parent's size for the percent
    // types; for the absolute types only the percentages are refreshed.
    void refreshLayoutFromParent();

    FocusChangedCallback focusChangedCallback_;
    bool usingLayoutComponent_ = false;
    bool unifySize_ = false;
    bool enabled_ = true;
    bool bright_ = true;
    bool touchEnabled_ = false;
    bool highlighted_ = false;
    bool ignoreSize_ = false;
    bool propagateTouchEvents_ = true;
    BrightStyle brightStyle_ = BrightStyle::None;
    SizeType sizeType_ = SizeType::Absolute;
    PositionType positionType_ = PositionType::Absolute;
    Size customSize_;
    Vec2 sizePercent_;
    Vec2 positionPercent_;
    bool hit_ = false;
    const Camera* hitCamera_ = nullptr;
    RefPtr<EventListenerTouchOneByOne> touchListener_;
    Vec2 touchBeganPosition_;
    Vec2 touchMovedPosition_;
    Vec2 touchEndedPosition_;
    bool flippedX_ = false;
    bool flippedY_ = false;
    bool focused_ = false;
    bool focusEnabled_ = true;
    TouchCallback touchCallback_;
    ClickCallback clickCallback_;

private:
    // Calls the parent widget's passTouchToParent with this widget's camera
    // lent to it for the call.
    void propagateTouch(TouchEventType type, Touch* touch);
    void notifyTouch(TouchEventType type);
    bool ancestorWidgetsEnabled() const;
    bool ancestorsVisible() const;
    void onFocusChange(Widget* losing, Widget* gaining);
};

}  // namespace ui
}  // namespace engine
