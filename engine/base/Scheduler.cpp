/*
 * Calls registered callbacks from tick(), either at each tick by priority or through interval
 * timers. Two hash tables keyed by target pointer lead to a target's registrations: one to a node
 * in one of three priority lists, the other to its vector of timers. tick() walks the lists, then
 * the timer table, then empties a queue that other threads fill under a mutex. Callbacks may
 * change all of this during the walk, so removal unlinks at once but puts off freeing what tick()
 * still stands on. Releases come after the bookkeeping, because destructors may call back in.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <uthash.h>
#include <utlist.h>

namespace engine {

// One per-frame update; a node of one of the three priority lists.
struct Scheduler::UpdateEntry {
    SchedulerCallback callback;
    void* target = nullptr;
    int priority = 0;
    bool paused = false;
    // Set when the entry is unscheduled during a tick: it is already out of its list and table but
    // not yet freed.
    bool markedForDeletion = false;
    UpdateEntry* prev = nullptr;
    UpdateEntry* next = nullptr;
};

// Update table record: which list holds the target's entry.
struct Scheduler::UpdateRecord {
    void* target = nullptr;  // hash key
    // Address of the scheduler's head pointer, not the head itself, so that unlinking the first
    // entry can update the head.
    UpdateEntry** list = nullptr;
    UpdateEntry* entry = nullptr;
    UT_hash_handle hh;
};

// Timers of one target. The element owns one reference on each timer in `timers`.
struct Scheduler::TimerElement {
    void* target = nullptr;  // hash key
    std::vector<Timer*> timers;
    long timerIndex = 0;  // index of the running timer during tick; may drop to -1
    // Set only while tick() is inside this timer's step; removal code compares against it to
    // decide whether the timer needs an extra reference.
    Timer* currentTimer = nullptr;
    bool paused = false;
    UT_hash_handle hh;
};

Scheduler::Scheduler() {
    functionsToPerform_.reserve(30);
}

Scheduler::~Scheduler() {
    unscheduleAll();
    // Unscheduling outside a tick frees entries directly; this sweeps up any still waiting in the
    // deferred list.
    deletePendingUpdateEntries();
}

// ---------------------------------------------------------------------------------------------
// Lookups

Scheduler::UpdateRecord* Scheduler::findUpdateRecord(void* target) const {
    UpdateRecord* record = nullptr;
    // The macro hashes the pointer value itself, hence the address of the parameter; the target is
    // never dereferenced.
    HASH_FIND_PTR(updateTable_, &target, record);
    return record;
}

Scheduler::TimerElement* Scheduler::findTimerElement(void* target) const {
    TimerElement* element = nullptr;
    HASH_FIND_PTR(timerTable_, &target, element);
    return element;
}

Scheduler::TimerElement* Scheduler::findOrCreateTimerElement(void* target, bool paused) {
    TimerElement* element = findTimerElement(target);
    if (!element) {
        element = new TimerElement();
        element->target = target;
        element->paused = paused;
        HASH_ADD_PTR(timerTable_, target, element);
    }
    // Capacity is 0 for a new element, and also for one whose vector unscheduleAllForTarget()
    // swapped away while the element was being ticked.
    if (element->timers.capacity() == 0) element->timers.reserve(10);
    return element;
}

// ---------------------------------------------------------------------------------------------
// Per-frame updates

void Scheduler::insertByPriority(UpdateEntry** list, UpdateEntry* entry) {
    UpdateEntry* at = nullptr;
    for (UpdateEntry* e = *list; e; e = e->next) {
        // Strictly greater, so an equal priority goes behind those already there: adding 1 to the
        // list 1, 3 puts it just before the 3.
        if (e->priority > entry->priority) {
            at = e;
            break;
        }
    }
    if (at) {
        DL_PREPEND_ELEM(*list, at, entry);
    } else {
        DL_APPEND(*list, entry);
    }
}

void Scheduler::scheduleFrameUpdate(const SchedulerCallback& callback, void* target, int priority,
                                    bool paused) {
    if (UpdateRecord* record = findUpdateRecord(target)) {
        // The callback and paused arguments are ignored here; to replace a callback at the same
        // priority, unschedule the target first.
        if (record->entry->priority == priority) return;
        unscheduleFrameUpdate(target);
    }

    auto* entry = new UpdateEntry();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    UpdateEntry** list = &updatesZero_;
    if (priority == 0) {
        DL_APPEND(updatesZero_, entry);
    } else {
        // Keeping the signs in separate lists lets the common priority 0 append without a search,
        // while tick() still gets overall order by walking negative, zero, positive.
        list = priority < 0 ? &updatesNegative_ : &updatesPositive_;
        insertByPriority(list, entry);
    }

    auto* record = new UpdateRecord();
    record->target = target;
    record->list = list;
    record->entry = entry;
    HASH_ADD_PTR(updateTable_, target, record);
}

void Scheduler::unscheduleFrameUpdate(void* target) {
    UpdateRecord* record = findUpdateRecord(target);
    if (!record) return;
    UpdateEntry* entry = record->entry;
    // Unlinking leaves entry->next intact, so a tick that remembered this entry as its next
    // step still finds its way along the list; the entry itself lives until the tick ends.
    DL_DELETE(*record->list, entry);
    HASH_DEL(updateTable_, record);
    delete record;
    if (updateTableLocked_) {
        entry->markedForDeletion = true;
        updateDeleteVector_.push_back(entry);
    } else {
        // Last: destroying the callback may run destructors that call back into the scheduler.
        delete entry;
    }
}

void Scheduler::runFrameUpdates(UpdateEntry* list, float delta) {
    for (UpdateEntry* entry = list; entry;) {
        // Read before the call, because outside a tick's lock the entry could be freed by its own
        // callback. An entry appended during the last callback is therefore not reached in this
        // pass.
        UpdateEntry* next = entry->next;
        // An entry unscheduled by the one before it can still be reached through the remembered
        // next; the mark stops its callback from running.
        if (!entry->paused && !entry->markedForDeletion) entry->callback(delta);
        entry = next;
    }
}

void Scheduler::deletePendingUpdateEntries() {
    // Destroying a callback can unschedule further targets, which during a tick adds to the vector
    // again. Swapping keeps the inner loop's vector stable, and the outer loop picks up the
    // additions.
    while (!updateDeleteVector_.empty()) {
        std::vector<UpdateEntry*> pending;
        pending.swap(updateDeleteVector_);
        for (UpdateEntry* entry : pending) delete entry;
    }
}

bool Scheduler::isFrameUpdateScheduled(void* target) const {
    return findUpdateRecord(target) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Timers

void Scheduler::addTimer(TimerElement* element, Timer* timer) {
    // Grows by doubling, 10 to 20 to 40; the minimum of 10 covers a vector with no capacity.
    if (element->timers.size() == element->timers.capacity())
        element->timers.reserve(std::max<std::size_t>(10, element->timers.capacity() * 2));
    // The creation reference becomes the element's reference.
    element->timers.push_back(timer);
}

void Scheduler::schedule(const SchedulerCallback& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    TimerElement* element = findOrCreateTimerElement(target, paused);
    for (Timer* timer : element->timers) {
        auto* callbackTimer = dynamic_cast<TimerTargetCallback*>(timer);
        // The list mixes both timer kinds, so the cast filters by kind. A match gets new timing
        // but keeps its original callback; an exhausted one is passed over and a fresh timer is
        // added.
        if (callbackTimer && callbackTimer->getKey() == key && !callbackTimer->isExhausted()) {
            callbackTimer->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
    }
    auto* timer = new TimerTargetCallback(this, target, key, callback);
    timer->setupTimerWithInterval(interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::schedule(const SchedulerCallback& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, RepeatForever, 0.0f, paused, key);
}

void Scheduler::scheduleMethod(SchedulerMethod method, Ref* target, float interval, unsigned int repeat,
                               float delay, bool paused) {
    TimerElement* element = findOrCreateTimerElement(target, paused);
    for (Timer* timer : element->timers) {
        auto* methodTimer = dynamic_cast<TimerTargetSelector*>(timer);
        // Methods are matched by pointer value within this target's element, so the same method on
        // another target has its own timer.
        if (methodTimer && methodTimer->getMethod() == method && !methodTimer->isExhausted()) {
            methodTimer->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
    }
    auto* timer = new TimerTargetSelector(this, target, method);
    timer->setupTimerWithInterval(interval, repeat, delay);
    addTimer(element, timer);
}

void Scheduler::scheduleMethod(SchedulerMethod method, Ref* target, float interval, bool paused) {
    scheduleMethod(method, target, interval, RepeatForever, 0.0f, paused);
}

void Scheduler::removeTimerAt(TimerElement* element, std::size_t index) {
    Timer* timer = element->timers[index];
    // tick() gives this reference back when it sees the aborted flag. With one owner the count
    // goes 1 to 2 here, to 1 at the release below, and to 0 in tick(). Checking the flag first
    // prevents a second retain that nothing would balance.
    if (timer == element->currentTimer && !timer->isAborted()) {
        // Keeps the running timer alive until tick finishes its step.
        timer->retain();
        timer->setAborted();
    }
    element->timers.erase(element->timers.begin() + static_cast<long>(index));
    // Keeps the tick loop from skipping a timer. If index 2 is running and index 0 is removed, the
    // index drops to 1 and the loop's increment lands on 2, where the former index 3 now sits.
    // Removing a running timer at 0 gives -1, then 0.
    if (element->timerIndex >= static_cast<long>(index)) --element->timerIndex;
    if (element->timers.empty()) {
        // tick() still needs this element for its loop condition and for the link to the next one,
        // so it is only flagged and tick() removes it afterwards.
        if (currentTarget_ == element) {
            currentTargetSalvaged_ = true;
        } else {
            removeTimerElement(element);
        }
    }
    // Last: the timer's destruction may run arbitrary destructors.
    timer->release();
}

void Scheduler::removeTimerElement(TimerElement* element) {
    // The element leaves the table and is freed before its timers are released, so a destructor
    // that looks up this target cannot find a half-removed element.
    HASH_DEL(timerTable_, element);
    std::vector<Timer*> timers;
    timers.swap(element->timers);
    delete element;
    for (Timer* timer : timers) timer->release();
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (key.empty() || !target) return;
    TimerElement* element = findTimerElement(target);
    if (!element) return;
    for (std::size_t i = 0; i < element->timers.size(); ++i) {
        auto* callbackTimer = dynamic_cast<TimerTargetCallback*>(element->timers[i]);
        if (callbackTimer && callbackTimer->getKey() == key) {
            removeTimerAt(element, i);
            // Must return at once: removing the last timer may have freed the element that the
            // loop condition reads.
            return;
        }
    }
}

void Scheduler::unscheduleMethod(SchedulerMethod method, Ref* target) {
    if (!method || !target) return;
    TimerElement* element = findTimerElement(target);
    if (!element) return;
    for (std::size_t i = 0; i < element->timers.size(); ++i) {
        auto* methodTimer = dynamic_cast<TimerTargetSelector*>(element->timers[i]);
        if (methodTimer && methodTimer->getMethod() == method) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) return;
    if (TimerElement* element = findTimerElement(target)) {
        Timer* running = element->currentTimer;
        // The running timer is about to lose the list's reference, so it gets one for tick() to
        // release. One that is already aborted has had its extra reference.
        if (running && !running->isAborted() &&
            std::find(element->timers.begin(), element->timers.end(), running) != element->timers.end()) {
            running->retain();
            running->setAborted();
        }
        std::vector<Timer*> removed;
        // Emptying the vector also ends tick()'s loop over this element, unless the running
        // callback schedules new timers on it.
        removed.swap(element->timers);
        if (currentTarget_ == element) {
            currentTargetSalvaged_ = true;
        } else {
            removeTimerElement(element);
        }
        for (Timer* timer : removed) timer->release();
    }
    // Runs even when the target has no timers, since the two registrations are independent.
    unscheduleFrameUpdate(target);
}

void Scheduler::unscheduleAll() {
    // Targets are collected first: releasing a timer or a callback may destroy objects whose
    // destructors unschedule other targets, which would pull entries out from under a walk.
    std::vector<void*> targets;
    for (TimerElement* e = timerTable_; e; e = static_cast<TimerElement*>(e->hh.next))
        targets.push_back(e->target);
    // The pointers serve only as lookup keys, so a target already unscheduled or destroyed by an
    // earlier step is simply not found.
    for (void* target : targets) unscheduleAllForTarget(target);

    // The first pass also dropped the per-frame updates of targets that had timers; what remains
    // here are targets with an update alone.
    targets.clear();
    for (UpdateEntry* list : {updatesNegative_, updatesZero_, updatesPositive_})
        for (UpdateEntry* e = list; e; e = e->next) targets.push_back(e->target);
    for (void* target : targets) unscheduleFrameUpdate(target);
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    TimerElement* element = findTimerElement(target);
    if (!element) return false;
    return std::any_of(element->timers.begin(), element->timers.end(), [&key](Timer* t) {
        auto* callbackTimer = dynamic_cast<TimerTargetCallback*>(t);
        return callbackTimer && callbackTimer->getKey() == key;
    });
}

bool Scheduler::isScheduled(SchedulerMethod method, Ref* target) const {
    TimerElement* element = findTimerElement(target);
    if (!element) return false;
    return std::any_of(element->timers.begin(), element->timers.end(), [method](Timer* t) {
        auto* methodTimer = dynamic_cast<TimerTargetSelector*>(t);
        return methodTimer && methodTimer->getMethod() == method;
    });
}

bool Scheduler::hasActiveFrameUpdates(const void* ignored) const {
    for (const UpdateEntry* list : {updatesNegative_, updatesZero_, updatesPositive_}) {
        for (const UpdateEntry* e = list; e; e = e->next) {
            if (!e->paused && !e->markedForDeletion && e->target != ignored) return true;
        }
    }
    return false;
}

float Scheduler::secondsUntilNextTimer() const {
    // Infinity is the neutral start for min: timers due in 0.5 and 0.2 seconds give 0.2, and no
    // eligible timer leaves infinity.
    float soonest = std::numeric_limits<float>::infinity();
    for (const TimerElement* e = timerTable_; e; e = static_cast<const TimerElement*>(e->hh.next)) {
        if (e->paused) continue;
        for (const Timer* timer : e->timers) {
            if (!timer->isAborted()) soonest = std::min(soonest, timer->secondsUntilDue());
        }
    }
    return soonest;
}

// ---------------------------------------------------------------------------------------------
// Pausing

void Scheduler::pauseTarget(void* target) {
    if (TimerElement* element = findTimerElement(target)) element->paused = true;
    if (UpdateRecord* record = findUpdateRecord(target)) record->entry->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    if (TimerElement* element = findTimerElement(target)) element->paused = false;
    if (UpdateRecord* record = findUpdateRecord(target)) record->entry->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    // The timer element's flag wins when a target has both registrations, because each can be
    // given its own paused value when scheduled. An unknown target counts as not paused.
    if (TimerElement* element = findTimerElement(target)) return element->paused;
    if (UpdateRecord* record = findUpdateRecord(target)) return record->entry->paused;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Main-thread queue

void Scheduler::runOnMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(performMutex_);
    functionsToPerform_.push_back(std::move(function));
    // Called after the push, so a loop that wakes finds the work. The mutex is not recursive, so
    // the wake-up must not call back into methods that lock it.
    if (wakeUp_) wakeUp_();
}

void Scheduler::setMainThreadWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(performMutex_);
    wakeUp_ = std::move(wakeUp);
}

bool Scheduler::hasMainThreadWork() const {
    std::lock_guard<std::mutex> lock(performMutex_);
    return !functionsToPerform_.empty();
}

void Scheduler::runMainThreadFunctions() {
    // The lock covers only the swap, so queued functions may queue more work; that work waits
    // for the next tick. (The queue is never read without the lock: other threads append to it.)
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(performMutex_);
        if (functionsToPerform_.empty()) return;
        functions.swap(functionsToPerform_);
    }
    // Runs in the order queued, on a local vector that other threads cannot touch.
    for (auto& function : functions) function();
}

// ---------------------------------------------------------------------------------------------
// Tick

void Scheduler::tick(float delta) {
    tick(delta, delta);
}

void Scheduler::tick(float timerDelta, float updateDelta) {
    // From here on, unscheduled entries are parked instead of freed; this covers timer callbacks
    // as well as the per-frame ones.
    updateTableLocked_ = true;

    runFrameUpdates(updatesNegative_, updateDelta);
    runFrameUpdates(updatesZero_, updateDelta);
    runFrameUpdates(updatesPositive_, updateDelta);

    for (TimerElement* element = timerTable_; element;) {
        currentTarget_ = element;
        currentTargetSalvaged_ = false;
        // Tested once per element: a callback that pauses its own target does not stop that
        // target's remaining timers in this tick.
        if (!element->paused) {
            // The size is read again at each step, so a timer added by a callback of the same
            // target gets its first update in this tick. The index lives in the element so that
            // removeTimerAt() can correct it.
            for (element->timerIndex = 0; element->timerIndex < static_cast<long>(element->timers.size());
                 ++element->timerIndex) {
                element->currentTimer = element->timers[static_cast<std::size_t>(element->timerIndex)];
                element->currentTimer->update(timerDelta);
                // Balances the retain made when the running timer was removed, and may destroy it,
                // so the pointer is cleared straight after.
                if (element->currentTimer->isAborted()) element->currentTimer->release();
                element->currentTimer = nullptr;
            }
        }
        // Read only now: the element's callbacks may have removed the element that followed it.
        auto* next = static_cast<TimerElement*>(element->hh.next);
        // Both conditions matter: a callback may remove the last timer and then schedule a new
        // one, in which case the element has to stay.
        if (currentTargetSalvaged_ && element->timers.empty()) removeTimerElement(element);
        element = next;
    }

    // Done while the lock is still set, so entries unscheduled by destructors here join the
    // pending vector and are freed by the same loop.
    deletePendingUpdateEntries();
    updateTableLocked_ = false;
    currentTarget_ = nullptr;

    // Comes after the tick state is reset, so queued functions that unschedule something free it
    // directly.
    runMainThreadFunctions();
}

}  // namespace engine
