/*
 * Moves a node's two scales by elapsed time: startWithTarget captures the current scales and
 * rewinds the clock, and step sets absolute values computed from that start, so rounding does not
 * add up.
 */
#include "engine/2d/ScaleTo.h"

#include <algorithm>
#include <new>

#include "engine/2d/Node.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    ScaleTo* action = new (std::nothrow) ScaleTo(duration, scaleX, scaleY);
    if (action) action->autorelease();
    return action;
}

ScaleTo::ScaleTo(float duration, float scaleX, float scaleY)
    : duration_(duration), endX_(scaleX), endY_(scaleY) {}

ScaleTo::~ScaleTo() = default;

bool ScaleTo::isDone() const {
    return started_ && elapsed_ >= duration_;
}

void ScaleTo::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0f;
    started_ = true;
    if (target) {
        startX_ = target->getScaleX();
        startY_ = target->getScaleY();
    }
}

void ScaleTo::step(float delta) {
    if (!started_) return;
    // A negative delta counts as zero, so time never runs back. With duration 2, elapsed 0.5 and
    // scales from 1 to 3, t is 0.25 and the scale 1.5.
    elapsed_ += std::max(0.0f, delta);
    const float t = duration_ > 0.0f ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
    if (duration_ <= 0.0f) elapsed_ = duration_;
    if (target_) target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

}  // namespace engine
