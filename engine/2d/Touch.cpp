/*
 * Records a touch's start, previous and current view points and converts them through the director
 * each time a scene location is asked for.
 */
#include "engine/2d/Touch.h"

#include "engine/2d/Director.h"

namespace engine {

Touch::Touch() = default;

void Touch::setTouchInfo(int id, float x, float y, float force, float maxForce) {
    id_ = id;
    prevPoint_ = point_;
    point_.set(x, y);
    curForce_ = force;
    maxForce_ = maxForce;
    if (!startPointCaptured_) {
        startPoint_ = point_;
        prevPoint_ = point_;
        startPointCaptured_ = true;
    }
}

Vec2 Touch::getLocation() const { return Director::instance()->toGlPoint(point_); }

Vec2 Touch::getPreviousLocation() const { return Director::instance()->toGlPoint(prevPoint_); }

Vec2 Touch::getStartLocation() const { return Director::instance()->toGlPoint(startPoint_); }

// Both points are converted before the subtraction, so the delta follows the scene's upward y.
Vec2 Touch::getDelta() const { return getLocation() - getPreviousLocation(); }

}  // namespace engine
