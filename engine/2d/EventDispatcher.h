#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/2d/EventListener.h"
#include "engine/base/Ref.h"

namespace engine {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

// Routes every event to the listeners registered under its listener ID.
// Fixed-priority listeners with a negative priority are asked first, then
// node-bound listeners in drawing order (topmost first), then the positive
// fixed ones. Orders are refreshed lazily, per ID, when its dirty flags say
// so. Listeners may be added and removed from inside callbacks: structural
// changes made during a dispatch wait for the end of the outermost dispatch.
// The dispatcher holds one reference on every listener it accepted.
// Main thread only.
class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
        addNodeListener(listener, node);
    }
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
        addFixedListener(listener, fixedPriority);
    }

    // Binds the listener to the node's drawing order and running state.
    void addNodeListener(EventListener* listener, Node* node);
    // Priority must not be 0 (0 marks node-bound listeners).
    void addFixedListener(EventListener* listener, int fixedPriority);
    // Registers a custom listener at fixed priority 1 and returns it (also
    // when it could not be registered, then unregistered and autoreleased).
    EventListenerCustom* addCustomListener(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeListenersById(const EventListener::ListenerID& listenerID);
    void removeCustomEventListeners(const std::string& customEventName) { removeListenersById(customEventName); }
    void removeListenersOfNode(Node* node, bool recursive = false);
    // Every listener except those of the internal custom IDs.
    void removeAllListeners();

    void pauseListenersOfNode(Node* node, bool recursive = false);
    void resumeListenersOfNode(Node* node, bool recursive = false);
    // Node changed its place in the drawing order (z-order, sort, resume).
    void markNodeDirty(Node* node);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    bool hasEventListener(const EventListener::ListenerID& listenerID) const;
    bool isDispatching() const { return inDispatch_ > 0; }
    // The rank node-bound listeners of this node got in the last drawing-order
    // pass: higher is drawn later and asked earlier; 0 when not ranked.
    int getNodePriority(Node* node) const;

    static const std::string TOUCH_ALL_AT_ONCE_ID;  // "__touch_all_at_once"

private:
    // The listeners of one ID: fixed-priority ones (sorted ascending) and
    // node-bound ones (sorted by drawing rank, descending).
    class ListenerVector {
    public:
        std::size_t size() const;
        bool empty() const;
        void push_back(EventListener* listener);
        void clearSceneGraphListeners();
        void clearFixedListeners();
        void clear();

        std::vector<EventListener*>* fixedListeners() const { return fixed_.get(); }
        std::vector<EventListener*>* sceneGraphListeners() const { return sceneGraph_.get(); }
        int firstNonNegativeIndex() const { return gt0Index_; }
        void setFirstNonNegativeIndex(int index) { gt0Index_ = index; }

    private:
        std::unique_ptr<std::vector<EventListener*>> fixed_;
        std::unique_ptr<std::vector<EventListener*>> sceneGraph_;
        int gt0Index_ = 0;
    };

    enum DirtyFlag : int { DIRTY_NONE = 0, DIRTY_FIXED_PRIORITY = 1, DIRTY_SCENE_GRAPH_PRIORITY = 2 };

    using ListenerCall = std::function<bool(EventListener*)>;

    void addListener(EventListener* listener);
    void forceAddListener(EventListener* listener);
    void associateNodeAndListener(Node* node, EventListener* listener);
    void dissociateNodeAndListener(Node* node, EventListener* listener);
    ListenerVector* findListeners(const EventListener::ListenerID& listenerID) const;

    void dispatchTouchEvent(EventTouch* event);
    void dispatchEventToListeners(ListenerVector* listeners, const ListenerCall& onEvent);
    void dispatchTouchEventToListeners(ListenerVector* listeners, const ListenerCall& onEvent);

    void updateDirtyFlagForSceneGraph();
    void setDirty(const EventListener::ListenerID& listenerID, int flag);
    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID, Node* rootNode);
    void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
    void visitTarget(Node* node, bool isRootNode);

    void updateListeners(Event* event);
    void cleanListenersOfId(const EventListener::ListenerID& listenerID);
    void releaseListener(EventListener* listener);

    std::unordered_map<EventListener::ListenerID, std::unique_ptr<ListenerVector>> listenerMap_;
    std::unordered_map<EventListener::ListenerID, int> priorityDirtyFlagMap_;
    std::unordered_map<Node*, std::unique_ptr<std::vector<EventListener*>>> nodeListenersMap_;
    std::unordered_map<Node*, int> nodePriorityMap_;
    std::unordered_map<float, std::vector<Node*>> globalZOrderNodeMap_;
    std::vector<EventListener*> toAddedListeners_;
    std::vector<EventListener*> toRemovedListeners_;
    std::set<Node*> dirtyNodes_;
    int inDispatch_ = 0;
    bool enabled_ = false;
    int nodePriorityIndex_ = 0;
    std::set<std::string> internalCustomListenerIDs_;
};

}  // namespace engine
