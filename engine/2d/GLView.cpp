/*
 * Converts between frame units, design units and window pixels, and turns raw pointer input into
 * touch events. The frame and design sizes give the scales and viewport rectangle, which every
 * later conversion reads, so the layout has to be applied first. A touch takes a slot at its
 * begin, keeps it through its moves and gives it up at its end or cancel; each step sends one
 * event for the whole batch. The touch tables are file-level state shared by all views, whereas
 * sizes and scales belong to each view.
 */
#include "engine/2d/GLView.h"

#include <map>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventTouch.h"
#include "engine/2d/Touch.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

ContextAttributes contextAttributes;

// Touch bookkeeping shared by every view: 15 slots, a mask of the used ones
// and the platform's touch id to slot index. Slots own one reference to
// their touch while it is down.
constexpr int kMaxTouches = EventTouch::MAX_TOUCHES;
// The slot array, the mask and the id map describe the same touches, so a change to one needs the
// matching change in the other two.
Touch* touchSlots[kMaxTouches] = {};
unsigned touchMask = 0;
std::map<intptr_t, int> touchIdToSlot;

// Takes the lowest free slot and marks it used: with mask 0b1011 it returns 2 and leaves 0b1111.
// Returns -1 when every slot is taken.
int takeFreeSlot() {
    for (int i = 0; i < kMaxTouches; ++i) {
        unsigned bit = 1u << i;
        if ((touchMask & bit) == 0) {
            touchMask |= bit;
            return i;
        }
    }
    return -1;
}

void freeSlot(int index) {
    if (index >= 0 && index < kMaxTouches) touchMask &= ~(1u << index);
}

// Without a dispatcher the event is dropped, but the callers' slot bookkeeping still goes ahead.
void dispatchTouches(EventTouch& event) {
    EventDispatcher* dispatcher = Director::instance()->getEventDispatcher();
    if (dispatcher != nullptr) dispatcher->dispatchEvent(&event);
}

}  // namespace

void GLView::setContextAttributes(const ContextAttributes& attributes) {
    contextAttributes = attributes;
}

const ContextAttributes& GLView::getContextAttributes() {
    return contextAttributes;
}

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    // While no design size is set, the frame size stands in for it, one to one. Scales and
    // viewport are not recomputed here; applyDesignSize does that.
    if (designSize_.equals(Size::ZERO)) designSize_ = frameSize_;
}

Size GLView::getVisibleSize() const {
    return visibleSizeOf(frameSize_, designSize_, scaleX_, scaleY_, resolutionPolicy_);
}

Vec2 GLView::getVisibleOrigin() const {
    return visibleOriginOf(frameSize_, designSize_, scaleX_, scaleY_, resolutionPolicy_);
}

Rect GLView::getVisibleRect() const {
    return Rect(getVisibleOrigin(), getVisibleSize());
}

void GLView::setDesignSize(float width, float height, ScalePolicy policy) {
    if (width == 0.0f || height == 0.0f) return;
    designSize_ = Size(width, height);
    resolutionPolicy_ = policy;
    applyDesignSize();
}

void GLView::applyDesignSize() {
    // Written as a negated test so that a NaN dimension, for which every comparison is false, also
    // returns early. The previous scales and viewport then stay in force.
    if (!(frameSize_.width > 0 && frameSize_.height > 0 && designSize_.width > 0 && designSize_.height > 0)) {
        return;
    }
    DesignLayout layout = layoutDesign(frameSize_, designSize_, resolutionPolicy_);
    scaleX_ = layout.scaleX;
    scaleY_ = layout.scaleY;
    // The layout may hand back a design size other than the one requested, so the result replaces
    // it. The director is told last, when all the new values are in place.
    designSize_ = layout.designSize;
    viewportRect_ = layout.viewport;
    Director::instance()->onViewDesignSizeChanged(designSize_);
}

void GLView::setViewportPoints(float x, float y, float w, float h) {
    float f = pixelFactor();
    Viewport viewport;
    // Scale to frame units, shift by the viewport origin, then go to pixels. With scale 0.5,
    // origin 100 and factor 2, x = 40 gives (20 + 100) * 2 = 240. Sizes skip the origin: w = 300
    // gives 300.
    viewport.x = static_cast<int>((x * scaleX_ + viewportRect_.origin.x) * f);
    viewport.y = static_cast<int>((y * scaleY_ + viewportRect_.origin.y) * f);
    viewport.width = static_cast<unsigned>(w * scaleX_ * f);
    viewport.height = static_cast<unsigned>(h * scaleY_ * f);
    Renderer* renderer = Director::instance()->getRenderer();
    if (renderer != nullptr) renderer->setDefaultViewport(viewport);
}

void GLView::setScissorPoints(float x, float y, float w, float h) {
    float f = pixelFactor();
    int sx = static_cast<int>((x * scaleX_ + viewportRect_.origin.x) * f);
    int sy = static_cast<int>((y * scaleY_ + viewportRect_.origin.y) * f);
    unsigned sw = static_cast<unsigned>(w * scaleX_ * f);
    unsigned sh = static_cast<unsigned>(h * scaleY_ * f);
    Renderer* renderer = Director::instance()->getRenderer();
    if (renderer != nullptr) {
        renderer->setScissorRect(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw),
                                 static_cast<float>(sh));
    }
}

bool GLView::isScissorEnabled() const {
    Renderer* renderer = Director::instance()->getRenderer();
    return renderer != nullptr && renderer->isScissorTest();
}

Rect GLView::getScissorRect() const {
    Renderer* renderer = Director::instance()->getRenderer();
    if (renderer == nullptr) return Rect::ZERO;
    float f = pixelFactor();
    const ScissorRect& r = renderer->getScissorRect();
    // Inverse of setScissorPoints: with scale 0.5, origin 100 and factor 2, pixel 240 gives (240 -
    // 200) / 1 = 40. Since the setter cuts to whole pixels, a rectangle read back can differ
    // slightly from the one set.
    return Rect((r.x - viewportRect_.origin.x * f) / (scaleX_ * f),
                (r.y - viewportRect_.origin.y * f) / (scaleY_ * f), r.width / (scaleX_ * f),
                r.height / (scaleY_ * f));
}

void GLView::feedTouchBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    EventTouch event;
    for (int i = 0; i < count; ++i) {
        // An id that is already down is skipped, including one repeated within this batch, so it
        // can't occupy two slots.
        if (touchIdToSlot.count(ids[i]) != 0) continue;
        int slot = takeFreeSlot();
        // A touch beyond the limit gets no map entry, so its later moves and its end are ignored
        // even if a slot frees up meanwhile.
        if (slot < 0) continue;
        Touch* touch = new Touch();
        touchSlots[slot] = touch;
        // Frame units to design units: with origin 100 and scale 0.5, x = 150 becomes 100.
        touch->setTouchInfo(slot, (xs[i] - viewportRect_.origin.x) / scaleX_,
                            (ys[i] - viewportRect_.origin.y) / scaleY_);
        touchIdToSlot[ids[i]] = slot;
        event.addTouch(touch);
    }
    if (event.getTouches().empty()) return;
    event.setEventCode(EventTouch::EventCode::Began);
    dispatchTouches(event);
}

void GLView::feedTouchMove(int count, const intptr_t ids[], const float xs[], const float ys[],
                           const float forces[], const float maxForces[]) {
    EventTouch event;
    for (int i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end()) continue;
        Touch* touch = touchSlots[found->second];
        if (touch == nullptr) return;
        // Either force array may be null; its values are then reported as 0.
        touch->setTouchInfo(found->second, (xs[i] - viewportRect_.origin.x) / scaleX_,
                            (ys[i] - viewportRect_.origin.y) / scaleY_, forces ? forces[i] : 0.0f,
                            maxForces ? maxForces[i] : 0.0f);
        event.addTouch(touch);
    }
    if (event.getTouches().empty()) return;
    event.setEventCode(EventTouch::EventCode::Moved);
    dispatchTouches(event);
}

void GLView::feedTouchMove(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    feedTouchMove(count, ids, xs, ys, nullptr, nullptr);
}

void GLView::feedTouchEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    feedTouchEndOrCancel(static_cast<int>(EventTouch::EventCode::Ended), count, ids, xs, ys);
}

void GLView::feedTouchCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    feedTouchEndOrCancel(static_cast<int>(EventTouch::EventCode::Cancelled), count, ids, xs, ys);
}

void GLView::feedTouchEndOrCancel(int eventCode, int count, const intptr_t ids[], const float xs[],
                                  const float ys[]) {
    EventTouch event;
    for (int i = 0; i < count; ++i) {
        auto found = touchIdToSlot.find(ids[i]);
        if (found == touchIdToSlot.end()) continue;
        int slot = found->second;
        Touch* touch = touchSlots[slot];
        if (touch == nullptr) {
            // Inconsistent tables: dispatch nothing, but the touches already
            // taken out of their slots are ours to release.
            for (Touch* taken : event.getTouches()) taken->release();
            return;
        }
        touch->setTouchInfo(slot, (xs[i] - viewportRect_.origin.x) / scaleX_,
                            (ys[i] - viewportRect_.origin.y) / scaleY_);
        event.addTouch(touch);
        // The slot is emptied before the dispatch, so a touch that begins inside a listener can
        // already reuse it. The slot's reference passes to this function, which releases it at the
        // end.
        touchSlots[slot] = nullptr;
        freeSlot(slot);
        touchIdToSlot.erase(found);
    }
    if (event.getTouches().empty()) return;
    event.setEventCode(static_cast<EventTouch::EventCode>(eventCode));
    dispatchTouches(event);
    // Released only after the dispatch, because listeners still read the touch.
    for (Touch* touch : event.getTouches()) touch->release();
}

// Sends no cancel event, so listeners aren't told. The tables are shared, so touches that came in
// through any other view are dropped too.
void GLView::releaseAllTouches() {
    for (Touch*& touch : touchSlots) {
        if (touch != nullptr) touch->release();
        touch = nullptr;
    }
    touchMask = 0;
    touchIdToSlot.clear();
}

}  // namespace engine
