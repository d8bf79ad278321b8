#pragma once

#include "engine/2d/Action.h"

namespace engine {

// Brings the target's X and Y scale from what they are when the action
// starts to the given values, linearly over the duration (seconds). A zero
// or negative duration reaches the values at the first step.
class ScaleTo : public Action {
public:
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }

    ~ScaleTo() override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float delta) override;

    float getDuration() const { return duration_; }

protected:
    ScaleTo(float duration, float scaleX, float scaleY);

private:
    float duration_;
    float elapsed_ = 0.0f;
    bool started_ = false;
    float startX_ = 1.0f;
    float startY_ = 1.0f;
    float endX_;
    float endY_;
};

}  // namespace engine
