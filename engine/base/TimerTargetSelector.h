#pragma once

#include <type_traits>

#include "engine/base/Timer.h"

namespace engine {

// Member function of a Ref-derived target, called with the frame's delta time.
using SchedulerMethod = void (Ref::*)(float);

// Converts &Derived::method to a SchedulerMethod.
template <class T>
SchedulerMethod toSchedulerMethod(void (T::*method)(float)) {
    static_assert(std::is_base_of<Ref, T>::value, "scheduled methods belong to Ref-derived classes");
    return static_cast<SchedulerMethod>(method);
}

// A timer that calls target->*method; identified by (target, method) in its scheduler.
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector(Scheduler* scheduler, Ref* target, SchedulerMethod method);

    void trigger(float dt) override;
    void cancel() override;

    Ref* getTarget() const { return target_; }
    SchedulerMethod getMethod() const { return method_; }

private:
    Ref* target_;  // not retained
    SchedulerMethod method_;
};

}  // namespace engine
