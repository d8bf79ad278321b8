/*
 * Delivers events to listeners grouped by listener ID, each group holding a fixed-priority list
 * and a scene-graph list. dispatchEvent turns dirty nodes into dirty groups, sorts the event's
 * group if needed and calls negative fixed priorities, then node listeners, then the remaining
 * fixed ones, until a call ends the walk. inDispatch_ counts nested dispatches: while it is above
 * zero, new listeners are queued and removed ones stay in their lists, merely unregistered, so
 * running walks keep their positions. updateListeners applies the postponed changes at the
 * outermost level. The dispatcher holds one reference per listener, taken in addListener and
 * dropped when the listener finally leaves.
 */
#include "engine/2d/EventDispatcher.h"

#include <algorithm>

#include "engine/2d/Camera.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventListenerCustom.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/EventTouch.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Director.h"

namespace engine {

const std::string EventDispatcher::TOUCH_ALL_AT_ONCE_ID = "__touch_all_at_once";

namespace {

// Starting capacities only; the lists and queues grow beyond them.
constexpr std::size_t kListenerListCapacity = 100;
constexpr std::size_t kQueueCapacity = 50;

EventListener::ListenerID listenerIdOf(const Event* event) {
    switch (event->getType()) {
        case Event::Type::Keyboard:
            return "__keyboard";
        case Event::Type::Acceleration:
            return "__acceleration";
        case Event::Type::Mouse:
            return "__mouse";
        case Event::Type::Focus:
            return "__focus_event";
        case Event::Type::GameController:
            return "__controller";
        case Event::Type::Custom:
            return static_cast<const EventCustom*>(event)->getEventName();
        // Touches are served by two IDs, so no single one can be returned; dispatchEvent and
        // updateListeners both branch off touch events before asking here.
        case Event::Type::Touch:
            break;
    }
    return {};
}

// Unregistered matters as much as paused or disabled: a listener removed during a dispatch is
// still in its list and must be passed over.
bool isCallable(const EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// The largest size_t, so in callInOrder only the list's own size ends the walk.
constexpr std::size_t kToTheEnd = static_cast<std::size_t>(-1);

// Calls the callable listeners of list from index next up to end (by index:
// a nested dispatch may re-sort the list); next is left where the walk
// stopped. True when a call ended the walk.
template <class Call>
bool callInOrder(const std::vector<EventListener*>& list, std::size_t& next, std::size_t end, const Call& onEvent) {
    for (; next < end && next < list.size(); ++next) {
        EventListener* listener = list[next];
        if (isCallable(listener) && onEvent(listener)) return true;
    }
    return false;
}

// Keeps the dispatch depth right however a dispatch returns.
class DispatchDepth {
public:
    explicit DispatchDepth(int& depth) : depth_(depth) { ++depth_; }
    ~DispatchDepth() { --depth_; }
    // A copy would lower the same counter twice.
    DispatchDepth(const DispatchDepth&) = delete;
    DispatchDepth& operator=(const DispatchDepth&) = delete;

private:
    int& depth_;
};

// Null until a frame has switched to a first scene. instance() creates the director if there is
// none.
Scene* runningScene() { return Director::instance()->getRunningScene(); }

}  // namespace

// ---------------------------------------------------------------- ListenerVector

std::size_t EventDispatcher::ListenerVector::size() const {
    // Either list may be null, which counts as empty; push_back creates a list on its first
    // listener.
    return (fixed_ ? fixed_->size() : 0) + (sceneGraph_ ? sceneGraph_->size() : 0);
}

bool EventDispatcher::ListenerVector::empty() const {
    return (!fixed_ || fixed_->empty()) && (!sceneGraph_ || sceneGraph_->empty());
}

void EventDispatcher::ListenerVector::push_back(EventListener* listener) {
    // Priority 0 alone selects the scene-graph list, so the priority must be set before a listener
    // is pushed and must not change while it is listed.
    auto& list = listener->getFixedPriority() == 0 ? sceneGraph_ : fixed_;
    if (!list) {
        list.reset(new std::vector<EventListener*>());
        list->reserve(kListenerListCapacity);
    }
    list->push_back(listener);
}

void EventDispatcher::ListenerVector::clearSceneGraphListeners() { sceneGraph_.reset(); }

void EventDispatcher::ListenerVector::clearFixedListeners() {
    fixed_.reset();
    // The index marks a position in the list just dropped, so it has to go back to 0 with it.
    gt0Index_ = 0;
}

void EventDispatcher::ListenerVector::clear() {
    clearSceneGraphListeners();
    clearFixedListeners();
}

// ---------------------------------------------------------------- construction

EventDispatcher::EventDispatcher() {
    toAddedListeners_.reserve(kQueueCapacity);
    toRemovedListeners_.reserve(kQueueCapacity);
    // Listeners of these IDs survive removeAllListeners.
    internalCustomListenerIDs_.insert("event_come_to_foreground");
    internalCustomListenerIDs_.insert("event_come_to_background");
    internalCustomListenerIDs_.insert("event_renderer_recreated");
}

EventDispatcher::~EventDispatcher() {
    // With the protected IDs forgotten first, removeAllListeners takes the groups of those IDs as
    // well.
    internalCustomListenerIDs_.clear();
    removeAllListeners();
}

// ---------------------------------------------------------------- registration

void EventDispatcher::addNodeListener(EventListener* listener, Node* node) {
    // A listener that is already registered is refused, so it cannot sit in two groups or be
    // retained twice.
    if (!listener || !node || listener->isRegistered()) return;
    if (!listener->checkAvailable()) return;
    // Node, priority and registered flag are set before addListener because forceAddListener reads
    // the first two to choose the list and tie the listener to its node.
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addListener(listener);
}

void EventDispatcher::addFixedListener(EventListener* listener, int fixedPriority) {
    if (!listener || listener->isRegistered()) return;
    if (!listener->checkAvailable()) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // Clears a pause left from an earlier registration on a node; a fixed listener has no node
    // whose resuming would lift it.
    listener->setPaused(false);
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomListener(const std::string& eventName,
                                                        const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 puts the callback after the node listeners and after fixed listeners with a
    // negative priority. The returned pointer is what removeEventListener needs later.
    if (listener && listener->checkAvailable()) addFixedListener(listener, 1);
    return listener;
}

void EventDispatcher::addListener(EventListener* listener) {
    // A walk in progress must not see its list grow or move to other memory, so during a dispatch
    // the listener waits in toAddedListeners_. The retain below covers both paths: when
    // updateListeners later files the listener, it takes no second reference.
    if (inDispatch_ == 0) {
        forceAddListener(listener);
    } else {
        toAddedListeners_.push_back(listener);
    }
    listener->retain();
}

void EventDispatcher::forceAddListener(EventListener* listener) {
    const EventListener::ListenerID& id = listener->getListenerID();
    // The lookup inserts a null entry for a new ID, which the next line fills.
    auto& vector = listenerMap_[id];
    if (!vector) vector.reset(new ListenerVector());
    vector->push_back(listener);

    if (listener->getFixedPriority() == 0) {
        // The listener was appended at the end, so its place is only right after the next sort;
        // the flag makes the next dispatch of this ID do it.
        setDirty(id, DIRTY_SCENE_GRAPH_PRIORITY);
        // Fixed priority 0 is reserved for node listeners; a fixed listener
        // registered with 0 anyway has no node to follow.
        if (Node* node = listener->getAssociatedNode()) {
            associateNodeAndListener(node, listener);
            // A node that is not running yet gets no events until resumeListenersOfNode lifts the
            // pause.
            if (!node->isRunning()) listener->setPaused(true);
        }
    } else {
        setDirty(id, DIRTY_FIXED_PRIORITY);
    }
}

void EventDispatcher::associateNodeAndListener(Node* node, EventListener* listener) {
    auto& listeners = nodeListenersMap_[node];
    if (!listeners) listeners.reset(new std::vector<EventListener*>());
    listeners->push_back(listener);
}

// The entry is erased together with its last listener, so being in nodeListenersMap_ means that a
// node has listeners. markNodeDirty and visitTarget rely on that.
void EventDispatcher::dissociateNodeAndListener(Node* node, EventListener* listener) {
    auto it = nodeListenersMap_.find(node);
    if (it == nodeListenersMap_.end()) return;
    auto& listeners = *it->second;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
    if (listeners.empty()) nodeListenersMap_.erase(it);
}

EventDispatcher::ListenerVector* EventDispatcher::findListeners(const EventListener::ListenerID& listenerID) const {
    auto it = listenerMap_.find(listenerID);
    // Looks up without inserting, so asking for an unknown ID leaves no empty group behind.
    return it == listenerMap_.end() ? nullptr : it->second.get();
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const {
    // Tells whether the group exists. A listener still waiting in toAddedListeners_ does not make
    // it exist.
    return findListeners(listenerID) != nullptr;
}

int EventDispatcher::getNodePriority(Node* node) const {
    auto it = nodePriorityMap_.find(node);
    // Ranks start at 1, so 0 means the node was not reached by the last ranking.
    return it == nodePriorityMap_.end() ? 0 : it->second;
}

void EventDispatcher::releaseListener(EventListener* listener) {
    if (listener) listener->release();
}

// ---------------------------------------------------------------- removal

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    // Already removed during this dispatch and waiting; queueing it again would release it twice.
    if (std::find(toRemovedListeners_.begin(), toRemovedListeners_.end(), listener) != toRemovedListeners_.end()) {
        return;
    }

    // Takes the listener out of one list; during a dispatch it stays in place,
    // unregistered, and is queued for the outermost update.
    auto removeFrom = [this, listener](std::vector<EventListener*>* listeners) {
        if (!listeners) return false;
        auto it = std::find(listeners->begin(), listeners->end(), listener);
        if (it == listeners->end()) return false;
        // Keeps the listener alive to the end of the method; the release after the search matches
        // it. Outside a dispatch the list's reference is dropped as well. During one that
        // reference stays, and updateListeners drops it later.
        listener->retain();
        listener->setRegistered(false);
        if (Node* node = listener->getAssociatedNode()) {
            // The node tie is cut at once, even during a dispatch, so nothing reaches the node
            // through this listener after the removal.
            dissociateNodeAndListener(node, listener);
            listener->setAssociatedNode(nullptr);
        }
        if (inDispatch_ == 0) {
            listeners->erase(it);
            releaseListener(listener);
        } else {
            toRemovedListeners_.push_back(listener);
        }
        return true;
    };

    for (auto it = listenerMap_.begin(); it != listenerMap_.end(); ++it) {
        ListenerVector* vector = it->second.get();
        bool found = false;
        if (removeFrom(vector->sceneGraphListeners())) {
            // Taking a listener out keeps the others in order, but for the fixed list the index of
            // the first non-negative priority may have shifted, and only a sort recomputes it.
            setDirty(it->first, DIRTY_SCENE_GRAPH_PRIORITY);
            found = true;
        } else if (removeFrom(vector->fixedListeners())) {
            setDirty(it->first, DIRTY_FIXED_PRIORITY);
            found = true;
        }
        if (found) {
            if (vector->empty()) {
                // The flag goes first because its key is read through the map entry that the next
                // line destroys.
                priorityDirtyFlagMap_.erase(it->first);
                listenerMap_.erase(it);
            }
            listener->release();
            // The erase above may have invalidated the iterator, so the loop cannot go on.
            return;
        }
    }

    // Not in any group, so it may still be waiting from this dispatch. It then leaves the queue
    // before ever being filed, and the reference from addListener is dropped.
    auto queued = std::find(toAddedListeners_.begin(), toAddedListeners_.end(), listener);
    if (queued != toAddedListeners_.end()) {
        listener->setRegistered(false);
        toAddedListeners_.erase(queued);
        releaseListener(listener);
    }
}

void EventDispatcher::removeListenersById(const EventListener::ListenerID& listenerIdRef) {
    // A copy: the reference may point into a listener or a map key that goes away here.
    const EventListener::ListenerID listenerID = listenerIdRef;

    auto it = listenerMap_.find(listenerID);
    if (it != listenerMap_.end()) {
        ListenerVector* vector = it->second.get();
        auto removeAll = [this](std::vector<EventListener*>* listeners) {
            if (!listeners) return;
            for (auto iter = listeners->begin(); iter != listeners->end();) {
                EventListener* listener = *iter;
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    dissociateNodeAndListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                // During a dispatch the listeners stay in place, unregistered and still retained,
                // until cleanListenersOfId sweeps their group; they are not put in
                // toRemovedListeners_. Outside a dispatch they go at once and the group with them.
                if (inDispatch_ == 0) {
                    iter = listeners->erase(iter);
                    releaseListener(listener);
                } else {
                    ++iter;
                }
            }
        };
        removeAll(vector->sceneGraphListeners());
        removeAll(vector->fixedListeners());

        priorityDirtyFlagMap_.erase(listenerID);
        if (inDispatch_ == 0) listenerMap_.erase(it);
    }

    // Listeners waiting to be added are in no group yet, so they need a search of their own;
    // otherwise the end of the dispatch would register them after all.
    for (auto iter = toAddedListeners_.begin(); iter != toAddedListeners_.end();) {
        EventListener* listener = *iter;
        if (listener->getListenerID() == listenerID) {
            listener->setRegistered(false);
            iter = toAddedListeners_.erase(iter);
            releaseListener(listener);
        } else {
            ++iter;
        }
    }
}

void EventDispatcher::removeListenersOfNode(Node* node, bool recursive) {
    if (!node) return;
    // Both containers are keyed by the bare node pointer, so no entry may remain once the node is
    // gone.
    nodePriorityMap_.erase(node);
    dirtyNodes_.erase(node);

    auto it = nodeListenersMap_.find(node);
    if (it != nodeListenersMap_.end()) {
        // A copy, because removeEventListener takes each listener out of the original vector and
        // destroys that vector with the last one.
        const std::vector<EventListener*> listeners = *it->second;
        for (EventListener* listener : listeners) removeEventListener(listener);
    }

    // Queued listeners know their node but are not in nodeListenersMap_ until they are filed, so
    // the lookup above misses them.
    for (auto iter = toAddedListeners_.begin(); iter != toAddedListeners_.end();) {
        EventListener* listener = *iter;
        if (listener->getAssociatedNode() == node) {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            iter = toAddedListeners_.erase(iter);
            releaseListener(listener);
        } else {
            ++iter;
        }
    }

    if (recursive) {
        const auto& children = node->getChildren();
        for (std::size_t i = 0; i < children.size(); ++i) removeListenersOfNode(children[i], true);
    }
}

void EventDispatcher::removeAllListeners() {
    bool cleanMap = true;
    // The IDs are gathered first because removeListenersById may erase entries from the map being
    // walked.
    std::vector<EventListener::ListenerID> ids;
    for (const auto& entry : listenerMap_) {
        if (internalCustomListenerIDs_.count(entry.first)) {
            cleanMap = false;
        } else {
            ids.push_back(entry.first);
        }
    }
    for (const auto& id : ids) removeListenersById(id);
    // The map is cleared only when no protected group was found and no walk is running that still
    // uses one of its lists.
    if (inDispatch_ == 0 && cleanMap) listenerMap_.clear();
}

// ---------------------------------------------------------------- node hooks

void EventDispatcher::pauseListenersOfNode(Node* node, bool recursive) {
    if (!node) return;
    auto it = nodeListenersMap_.find(node);
    if (it != nodeListenersMap_.end()) {
        // Paused listeners keep their place in the list and are passed over by isCallable, so no
        // sort is needed.
        for (EventListener* listener : *it->second) listener->setPaused(true);
    }
    for (EventListener* listener : toAddedListeners_) {
        if (listener->getAssociatedNode() == node) listener->setPaused(true);
    }
    if (recursive) {
        const auto& children = node->getChildren();
        for (std::size_t i = 0; i < children.size(); ++i) pauseListenersOfNode(children[i], true);
    }
}

void EventDispatcher::resumeListenersOfNode(Node* node, bool recursive) {
    if (!node) return;
    auto it = nodeListenersMap_.find(node);
    if (it != nodeListenersMap_.end()) {
        for (EventListener* listener : *it->second) listener->setPaused(false);
    }
    // Covers listeners added during the current dispatch, which are not tied to the node yet.
    for (EventListener* listener : toAddedListeners_) {
        if (listener->getAssociatedNode() == node) listener->setPaused(false);
    }
    // Has the next dispatch rank the listeners of this node and its descendants anew.
    markNodeDirty(node);
    if (recursive) {
        const auto& children = node->getChildren();
        for (std::size_t i = 0; i < children.size(); ++i) resumeListenersOfNode(children[i], true);
    }
}

// Goes down the whole subtree, since moving a node in the drawing order moves its descendants too.
// Only nodes with listeners are recorded.
void EventDispatcher::markNodeDirty(Node* node) {
    if (!node) return;
    if (nodeListenersMap_.count(node)) dirtyNodes_.insert(node);
    const auto& children = node->getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) markNodeDirty(children[i]);
}

void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, int flag) {
    // A missing entry starts at 0, and the flags add up, so a group can be due for both kinds of
    // sort at once.
    priorityDirtyFlagMap_[listenerID] |= flag;
}

void EventDispatcher::updateDirtyFlagForSceneGraph() {
    // Turns dirty nodes into dirty listener IDs. A node with listeners for two IDs marks both
    // groups, but each is sorted only when an event for it arrives.
    for (Node* node : dirtyNodes_) {
        auto it = nodeListenersMap_.find(node);
        // The node lost its last listener after it was marked.
        if (it == nodeListenersMap_.end()) continue;
        for (EventListener* listener : *it->second) setDirty(listener->getListenerID(), DIRTY_SCENE_GRAPH_PRIORITY);
    }
    dirtyNodes_.clear();
}

// ---------------------------------------------------------------- sorting

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID) {
    auto it = priorityDirtyFlagMap_.find(listenerID);
    if (it == priorityDirtyFlagMap_.end()) return;
    const int flags = it->second;
    // Cleared before sorting, so a flag raised while the sort runs is kept for the next dispatch.
    it->second = DIRTY_NONE;
    if (flags == DIRTY_NONE) return;

    if (flags & DIRTY_FIXED_PRIORITY) sortEventListenersOfFixedPriority(listenerID);
    if (flags & DIRTY_SCENE_GRAPH_PRIORITY) {
        if (Scene* scene = runningScene()) {
            sortEventListenersOfSceneGraphPriority(listenerID, scene);
        } else {
            // No tree to rank against yet: try again at a later dispatch.
            priorityDirtyFlagMap_[listenerID] = DIRTY_SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID) {
    ListenerVector* vector = findListeners(listenerID);
    if (!vector || !vector->fixedListeners()) return;
    auto& listeners = *vector->fixedListeners();
    // Stable, so listeners of equal priority are called in the order they were added. Priorities
    // 1, -2, 5, -1 become -2, -1, 1, 5, and the index stored below is 2: the first two run before
    // the node listeners, the others after them. With no negative priority the index is 0.
    std::stable_sort(listeners.begin(), listeners.end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    int index = 0;
    while (index < static_cast<int>(listeners.size()) && listeners[static_cast<std::size_t>(index)]->getFixedPriority() < 0) {
        ++index;
    }
    vector->setFirstNonNegativeIndex(index);
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                                             Node* rootNode) {
    ListenerVector* vector = findListeners(listenerID);
    if (!vector || !vector->sceneGraphListeners()) return;

    // The ranking is rebuilt from the whole tree for each group that needs sorting, so its cost
    // grows with the scene and not with the number of listeners.
    nodePriorityIndex_ = 0;
    nodePriorityMap_.clear();
    visitTarget(rootNode, true);

    auto& listeners = *vector->sceneGraphListeners();
    auto priorityOf = [this](const EventListener* listener) {
        auto it = nodePriorityMap_.find(listener->getAssociatedNode());
        return it == nodePriorityMap_.end() ? 0 : it->second;
    };
    std::stable_sort(listeners.begin(), listeners.end(), [&](const EventListener* a, const EventListener* b) {
        // Highest rank first: what is drawn last lies on top and is asked first. Nodes outside the
        // tree count as 0 and come last.
        return priorityOf(a) > priorityOf(b);
    });
}

void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
    // Visits nodes in drawing order: children with negative local z, the node itself, then the
    // other children. The children must be sorted first, because the loop below stops at the first
    // one that is not negative. If a root R has children A at -1, B at 0 and C at 1, all with
    // listeners and the same global z, the ranks are A 1, R 2, B 3, C 4, so the listeners are
    // called as C, B, R, A.
    node->sortChildren();
    const auto& children = node->getChildren();
    const bool hasListeners = nodeListenersMap_.count(node) != 0;

    if (!children.empty()) {
        std::size_t i = 0;
        for (; i < children.size(); ++i) {
            Node* child = children[i];
            if (child && child->getLocalZOrder() < 0) {
                visitTarget(child, false);
            } else {
                break;
            }
        }
        // Nodes are gathered per global z and not ranked at once, since global z outweighs the
        // position in the tree.
        if (hasListeners) globalZOrderNodeMap_[node->getGlobalZOrder()].push_back(node);
        for (; i < children.size(); ++i) {
            if (children[i]) visitTarget(children[i], false);
        }
    } else if (hasListeners) {
        globalZOrderNodeMap_[node->getGlobalZOrder()].push_back(node);
    }

    // Only the outermost call ranks, once the whole tree has been gathered. In the example above,
    // giving A a higher global z than the rest makes the ranks R 1, B 2, C 3, A 4, so A is asked
    // first.
    if (isRootNode) {
        std::vector<float> globalZOrders;
        globalZOrders.reserve(globalZOrderNodeMap_.size());
        for (const auto& entry : globalZOrderNodeMap_) globalZOrders.push_back(entry.first);
        std::stable_sort(globalZOrders.begin(), globalZOrders.end());
        for (float z : globalZOrders) {
            for (Node* ranked : globalZOrderNodeMap_[z]) nodePriorityMap_[ranked] = ++nodePriorityIndex_;
        }
        // Emptied for the next ranking, which would otherwise list nodes twice.
        globalZOrderNodeMap_.clear();
    }
}

// ---------------------------------------------------------------- dispatch

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on this stack frame, so a listener must not keep a pointer to it after
    // returning.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEvent(Event* event) {
    // Events arriving while the dispatcher is disabled are dropped, not kept for later.
    if (!enabled_ || !event) return;

    updateDirtyFlagForSceneGraph();
    // Raised before any listener runs and lowered on each way out. Inside the outermost dispatch
    // it is 1, which is the level at which updateListeners does its work.
    DispatchDepth depth(inDispatch_);

    if (event->getType() == Event::Type::Touch) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    const EventListener::ListenerID listenerID = listenerIdOf(event);
    sortEventListeners(listenerID);
    if (ListenerVector* listeners = findListeners(listenerID)) {
        auto call = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getAssociatedNode());
            // A listener without a callback is skipped, but an event stopped earlier still ends
            // the walk.
            if (const auto& callback = listener->getCallback()) callback(event);
            return event->isStopped();
        };
        // Mouse events have a position on screen, so their node listeners are asked camera by
        // camera, as for touches.
        if (event->getType() == Event::Type::Mouse) {
            dispatchTouchEventToListeners(listeners, call);
        } else {
            dispatchEventToListeners(listeners, call);
        }
    }
    // Still inside the depth guard, but after the walk, so the lists may now shrink and grow.
    updateListeners(event);
}

void EventDispatcher::dispatchEventToListeners(ListenerVector* listeners, const ListenerCall& onEvent) {
    std::vector<EventListener*>* fixed = listeners->fixedListeners();
    std::vector<EventListener*>* sceneGraph = listeners->sceneGraphListeners();

    // Indices, not iterators: a nested dispatch may re-sort these lists.
    std::size_t i = 0;
    // i is left at the first fixed listener not yet called, and the last phase goes on from there.
    // For the priorities -2, -1, 1, 5 it runs from 0 to 2 here, and the node listeners come before
    // 1 and 5.
    if (fixed && callInOrder(*fixed, i, static_cast<std::size_t>(listeners->firstNonNegativeIndex()), onEvent)) return;
    std::size_t j = 0;
    if (sceneGraph && callInOrder(*sceneGraph, j, kToTheEnd, onEvent)) return;
    if (fixed) callInOrder(*fixed, i, kToTheEnd, onEvent);
}

void EventDispatcher::dispatchTouchEventToListeners(ListenerVector* listeners, const ListenerCall& onEvent) {
    std::vector<EventListener*>* fixed = listeners->fixedListeners();
    std::vector<EventListener*>* sceneGraph = listeners->sceneGraphListeners();

    std::size_t i = 0;
    if (fixed && callInOrder(*fixed, i, static_cast<std::size_t>(listeners->firstNonNegativeIndex()), onEvent)) return;

    // Without a running scene there are no cameras, so the node listeners are left out and both
    // fixed phases still run.
    Scene* scene = runningScene();
    if (scene && sceneGraph) {
        // The same listeners are walked once per camera, and a nested dispatch may re-sort the
        // list meanwhile. The copied pointers stay valid because listeners removed during a
        // dispatch are not released before updateListeners.
        std::vector<EventListener*> snapshot;
        snapshot.reserve(sceneGraph->size());
        for (EventListener* listener : *sceneGraph) {
            if (isCallable(listener)) snapshot.push_back(listener);
        }

        // A copy of the cameras: callbacks may add or remove cameras.
        const std::vector<Camera*> cameras = scene->getCameras();
        const Camera* previousCamera = Camera::getVisitingCamera();
        bool stopped = false;
        // From the last camera to the first. The break below leaves only the inner loop, so
        // stopped is needed to end this one too.
        for (auto c = cameras.rbegin(); c != cameras.rend() && !stopped; ++c) {
            Camera* camera = *c;
            if (!camera->isVisible()) continue;
            // Callbacks can ask which camera the event is seen through; the previous one is put
            // back after the loop, also when the walk was stopped.
            Camera::setVisitingCamera(camera);
            const std::uint16_t cameraFlag = camera->getCameraFlag();
            for (EventListener* listener : snapshot) {
                // A listener removed by an earlier callback has lost its node.
                Node* node = listener->getAssociatedNode();
                // A node is asked once for each visible camera whose flag is in its mask: with
                // camera flags 1 and 2, a mask of 3 is asked twice unless a call ends the walk.
                if (!node || (cameraFlag & node->getCameraMask()) == 0) continue;
                if (onEvent(listener)) {
                    stopped = true;
                    break;
                }
            }
        }
        Camera::setVisitingCamera(previousCamera);
        if (stopped) return;
    }

    if (fixed) callInOrder(*fixed, i, kToTheEnd, onEvent);
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    const EventListener::ListenerID& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
    // Both groups are sorted before either is looked up, as a touch event has no single listener
    // ID.
    sortEventListeners(oneByOneID);
    sortEventListeners(TOUCH_ALL_AT_ONCE_ID);

    ListenerVector* oneByOneListeners = findListeners(oneByOneID);
    ListenerVector* allAtOnceListeners = findListeners(TOUCH_ALL_AT_ONCE_ID);
    if (!oneByOneListeners && !allAtOnceListeners) return;

    const bool needsMutableSet = oneByOneListeners && allAtOnceListeners;
    const std::vector<Touch*> originalTouches = event->getTouches();
    std::vector<Touch*> mutableTouches = originalTouches;

    if (oneByOneListeners) {
        // Position of the current touch in mutableTouches. A swallowed touch is erased there and
        // the index stays: of A, B, C with B swallowed, the index is 1 for B and still 1 for C,
        // which has moved up.
        std::size_t mutableIndex = 0;
        for (Touch* touch : originalTouches) {
            bool swallowed = false;
            auto call = [&](EventListener* base) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                // The camera walk uses a snapshot, so a listener removed by an earlier callback
                // can still turn up here.
                if (!listener->isRegistered()) return false;

                event->setCurrentTarget(listener->getAssociatedNode());
                bool claimed = false;
                auto& claimedTouches = listener->claimedTouches();
                const EventTouch::EventCode code = event->getEventCode();
                if (code == EventTouch::EventCode::Began) {
                    if (listener->onTouchBegan) {
                        claimed = listener->onTouchBegan(touch, event);
                        // onTouchBegan may remove its own listener, and a removed listener must
                        // not hold a claim on the touch.
                        if (claimed && listener->isRegistered()) claimedTouches.push_back(touch);
                    }
                } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
                    claimed = true;
                    bool finished = false;
                    switch (code) {
                        case EventTouch::EventCode::Moved:
                            if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
                            break;
                        case EventTouch::EventCode::Ended:
                            if (listener->onTouchEnded) listener->onTouchEnded(touch, event);
                            finished = true;
                            break;
                        case EventTouch::EventCode::Cancelled:
                            if (listener->onTouchCancelled) listener->onTouchCancelled(touch, event);
                            finished = true;
                            break;
                        default:
                            break;
                    }
                    if (finished && listener->isRegistered()) {
                        // Looked up again: the callback may have changed the list.
                        auto it = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                        if (it != claimedTouches.end()) claimedTouches.erase(it);
                    }
                }

                // Stopping ends the event for the remaining touches as well. The update is done
                // here because the method returns before its closing one; it may release the
                // listener, so nothing may use the listener afterwards.
                if (event->isStopped()) {
                    updateListeners(event);
                    return true;
                }
                // Returning true keeps this touch, in each of its phases, from the listeners that
                // follow. A claim without swallowing lets the walk go on, so several listeners can
                // claim the same touch.
                if (claimed && listener->isRegistered() && listener->isSwallowing()) {
                    if (needsMutableSet && mutableIndex < mutableTouches.size()) {
                        mutableTouches.erase(mutableTouches.begin() + static_cast<std::ptrdiff_t>(mutableIndex));
                        swallowed = true;
                    }
                    return true;
                }
                return false;
            };

            dispatchTouchEventToListeners(oneByOneListeners, call);
            if (event->isStopped()) return;
            if (!swallowed) ++mutableIndex;
        }
    }

    // No listener kind serves the all-at-once ID in this engine, so whatever
    // touches are left over have nobody to go to.
    updateListeners(event);
}

// ---------------------------------------------------------------- update after dispatch

void EventDispatcher::cleanListenersOfId(const EventListener::ListenerID& listenerID) {
    ListenerVector* vector = findListeners(listenerID);
    if (!vector) return;

    auto clean = [this](std::vector<EventListener*>* listeners) {
        if (!listeners) return;
        for (auto iter = listeners->begin(); iter != listeners->end();) {
            EventListener* listener = *iter;
            if (listener->isRegistered()) {
                ++iter;
                continue;
            }
            // Also taken out of the removal queue, because the reference is dropped right here and
            // the later pass would drop it again.
            auto queued = std::find(toRemovedListeners_.begin(), toRemovedListeners_.end(), listener);
            if (queued != toRemovedListeners_.end()) toRemovedListeners_.erase(queued);
            iter = listeners->erase(iter);
            releaseListener(listener);
        }
    };
    clean(vector->sceneGraphListeners());
    clean(vector->fixedListeners());

    // Dropping an emptied fixed list also resets its index of the first non-negative priority.
    if (vector->sceneGraphListeners() && vector->sceneGraphListeners()->empty()) vector->clearSceneGraphListeners();
    if (vector->fixedListeners() && vector->fixedListeners()->empty()) vector->clearFixedListeners();
}

void EventDispatcher::updateListeners(Event* event) {
    // An enclosing dispatch is still walking its lists; it makes these changes when its own turn
    // comes.
    if (inDispatch_ > 1) return;

    if (event->getType() == Event::Type::Touch) {
        cleanListenersOfId(EventListenerTouchOneByOne::LISTENER_ID);
        cleanListenersOfId(TOUCH_ALL_AT_ONCE_ID);
    } else {
        cleanListenersOfId(listenerIdOf(event));
    }

    // Groups left empty go before the queued listeners are filed, so flags raised by
    // forceAddListener below are not erased with them.
    for (auto it = listenerMap_.begin(); it != listenerMap_.end();) {
        if (it->second->empty()) {
            priorityDirtyFlagMap_.erase(it->first);
            it = listenerMap_.erase(it);
        } else {
            ++it;
        }
    }

    if (!toAddedListeners_.empty()) {
        std::vector<EventListener*> toAdd;
        // The queue is emptied before the work starts, so the loop walks a vector that no later
        // addition can touch.
        toAdd.swap(toAddedListeners_);
        toAddedListeners_.reserve(kQueueCapacity);
        for (EventListener* listener : toAdd) forceAddListener(listener);
    }

    // What is left here was removed from groups of other IDs than the event's, since
    // cleanListenersOfId has already dealt with its own.
    if (!toRemovedListeners_.empty()) {
        std::vector<EventListener*> toRemove;
        toRemove.swap(toRemovedListeners_);
        toRemovedListeners_.reserve(kQueueCapacity);
        for (EventListener* listener : toRemove) {
            ListenerVector* vector = findListeners(listener->getListenerID());
            if (!vector) {
                // The group has gone, so no list holds the listener any more and only the
                // reference is left to drop.
                releaseListener(listener);
                continue;
            }
            auto eraseFrom = [&](std::vector<EventListener*>* listeners) {
                if (!listeners) return false;
                auto it = std::find(listeners->begin(), listeners->end(), listener);
                if (it == listeners->end()) return false;
                listeners->erase(it);
                releaseListener(listener);
                return true;
            };
            if (eraseFrom(vector->sceneGraphListeners())) {
                if (vector->sceneGraphListeners()->empty()) vector->clearSceneGraphListeners();
            } else if (eraseFrom(vector->fixedListeners())) {
                if (vector->fixedListeners()->empty()) vector->clearFixedListeners();
            } else {
                // The group exists but no longer lists this listener; the reference is still owed.
                // Each path through the loop body releases exactly once.
                releaseListener(listener);
            }
        }
    }
}

}  // namespace engine
