#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Vec2.h"

namespace engine {

// One finger (here: the left mouse button). Points are in view units with y
// growing downwards, as the GL window sets them; getLocation and friends
// convert through the director to scene coordinates (y upwards).
class Touch : public Ref {
public:
    Touch();

    int getId() const { return id_; }

    // id, then previous = current, current = (x, y); the first call also sets
    // the start point and makes the previous point equal to the current one.
    void setTouchInfo(int id, float x, float y, float force = 0.f, float maxForce = 0.f);

    Vec2 getLocationInView() const { return point_; }
    Vec2 getPreviousLocationInView() const { return prevPoint_; }
    Vec2 getStartLocationInView() const { return startPoint_; }

    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // Location minus previous location, in scene coordinates.
    Vec2 getDelta() const;

    float getCurrentForce() const { return curForce_; }
    float getMaxForce() const { return maxForce_; }

private:
    int id_ = 0;
    bool startPointCaptured_ = false;
    Vec2 startPoint_;
    Vec2 point_;
    Vec2 prevPoint_;
    float curForce_ = 0.f;
    float maxForce_ = 0.f;
};

}  // namespace engine
