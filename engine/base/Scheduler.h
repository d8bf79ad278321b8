#pragma once

#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Timer.h"
#include "engine/base/TimerTargetCallback.h"
#include "engine/base/TimerTargetSelector.h"

namespace engine {

// Priority of engine services that must update before everything else (the action manager).
constexpr int SystemPriority = INT_MIN;

// Per-frame updates and interval timers, ticked by the director once per drawn frame, and the
// queue through which other threads get work done on the main thread.
//
// Targets are opaque keys compared as pointers: pass the same pointer to schedule and
// unschedule (for scheduleMethod it is the target's Ref pointer). Everything except
// runOnMainThread is main-thread only. Any call may be made from inside a callback that tick is
// running: entries and timers removed meanwhile stay alive until their own step ends.
class Scheduler : public Ref {
public:
    static constexpr unsigned int RepeatForever = engine::RepeatForever;
    static constexpr int SystemPriority = engine::SystemPriority;

    Scheduler();
    // Unschedules everything; functions still queued for the main thread are dropped unrun.
    ~Scheduler() override;

    // Calls callback(delta) every tick. Lower priorities run first; equal priorities in the
    // order registered. A target already registered at the same priority keeps its entry as
    // it is; at another priority it moves.
    void scheduleFrameUpdate(const SchedulerCallback& callback, void* target, int priority, bool paused);
    void unscheduleFrameUpdate(void* target);

    // Calls callback every interval seconds (every tick when 0), repeat + 1 times in all (or
    // until unscheduled with RepeatForever), the first time after delay seconds when delay > 0.
    // Scheduling a key that is still live on the target restarts that timer instead. The paused
    // flag applies only when the target has no timers yet.
    void schedule(const SchedulerCallback& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(const SchedulerCallback& callback, void* target, float interval, bool paused,
                  const std::string& key);
    // Same for a member function of target; see toSchedulerMethod.
    void scheduleMethod(SchedulerMethod method, Ref* target, float interval, unsigned int repeat, float delay,
                        bool paused);
    void scheduleMethod(SchedulerMethod method, Ref* target, float interval, bool paused);

    void unschedule(const std::string& key, void* target);
    void unscheduleMethod(SchedulerMethod method, Ref* target);
    // Timers and the per-frame update of target.
    void unscheduleAllForTarget(void* target);
    // Everything, the system-priority updates included.
    void unscheduleAll();

    // Pauses (resumes) both the timers and the per-frame update of target.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    bool isScheduled(const std::string& key, void* target) const;
    bool isScheduled(SchedulerMethod method, Ref* target) const;
    bool isFrameUpdateScheduled(void* target) const;

    // Thread-safe: queues function to run on the main thread at the end of the next tick, then
    // calls the wake-up, so that a run loop asleep until its next event ticks at once.
    void runOnMainThread(std::function<void()> function);
    // The run loop's wake-up (thread-safe itself); none clears it. Called with the queue's lock
    // held, so it is never called after it was cleared.
    void setMainThreadWakeUp(std::function<void()> wakeUp);

    // Per-frame updates, then timers, then the main-thread queue.
    void tick(float delta);
    // The same with the per-frame updates given their own delta (the run loop keeps a long idle
    // wait from the updates of things that started during it).
    void tick(float timerDelta, float updateDelta);

    // What a run loop that sleeps while nothing is due asks before it sleeps. Each is read on
    // the main thread between ticks.
    //
    // Whether a per-frame update that is not paused is scheduled for a target other than
    // ignored (which lets the owner of an update that only works at times answer for it).
    bool hasActiveFrameUpdates(const void* ignored) const;
    // Seconds of tick time until the first timer that is not paused fires: 0 when one has to
    // start its clock or fires at every tick; infinity without timers.
    float secondsUntilNextTimer() const;
    // Whether functions wait in the main-thread queue (thread-safe).
    bool hasMainThreadWork() const;

private:
    struct UpdateEntry;
    struct UpdateRecord;
    struct TimerElement;

    UpdateRecord* findUpdateRecord(void* target) const;
    TimerElement* findTimerElement(void* target) const;
    TimerElement* findOrCreateTimerElement(void* target, bool paused);
    // Takes timer (by its creation reference) into target's timer list.
    void addTimer(TimerElement* element, Timer* timer);
    // Removes the timer at index, or the whole element when that empties it outside its own run.
    void removeTimerAt(TimerElement* element, std::size_t index);
    void removeTimerElement(TimerElement* element);
    void insertByPriority(UpdateEntry** list, UpdateEntry* entry);
    void runFrameUpdates(UpdateEntry* list, float delta);
    void deletePendingUpdateEntries();
    void runMainThreadFunctions();

    UpdateEntry* updatesNegative_ = nullptr;
    UpdateEntry* updatesZero_ = nullptr;
    UpdateEntry* updatesPositive_ = nullptr;
    UpdateRecord* updateTable_ = nullptr;
    TimerElement* timerTable_ = nullptr;  // iterated in insertion order

    TimerElement* currentTarget_ = nullptr;
    bool currentTargetSalvaged_ = false;
    bool updateTableLocked_ = false;
    std::vector<UpdateEntry*> updateDeleteVector_;

    std::vector<std::function<void()>> functionsToPerform_;
    std::function<void()> wakeUp_;
    mutable std::mutex performMutex_;
};

}  // namespace engine
