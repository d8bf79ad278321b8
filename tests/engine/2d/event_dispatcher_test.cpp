/*
 * Checks who hears an event, and in which order, by letting listeners write names into a shared
 * log that is compared with the expected sequence. Mouse events are sent to listeners tied to
 * scene nodes, and custom "ping" events mostly to listeners with a fixed priority. The log is not
 * emptied between dispatches, so a test that sends several events either clears it or expects the
 * entries to add up. Changes made to the listeners while an event is being delivered are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerCustom.h"
#include "engine/2d/EventListenerMouse.h"
#include "engine/2d/EventMouse.h"
#include "engine/2d/Node.h"
#include "tests/engine/2d/SceneFixture.h"

using engine::EventCustom;
using engine::EventListenerCustom;
using engine::EventListenerMouse;
using engine::EventMouse;
using engine::Node;
using lornfell_test::SceneFixture;

namespace {

using Log = std::vector<std::string>;

class EventDispatch : public SceneFixture {
protected:
    // A mouse listener on node that logs name on every mouse-down.
    EventListenerMouse* listenOnNode(Node* node, const std::string& name) {
        EventListenerMouse* listener = EventListenerMouse::create();
        // The name is captured by value, because the callback runs long after this call has
        // returned.
        listener->onMouseDown = [this, name](EventMouse*) { log.push_back(name); };
        dispatcher->addNodeListener(listener, node);
        return listener;
    }

    // The parent keeps the node alive. Among siblings with equal z the order of these calls
    // decides the drawing order, and with it the order of the listeners.
    Node* addNamed(Node* parent, const std::string& name, int z = 0) {
        Node* node = Node::create();
        parent->addChild(node, z, name);
        return node;
    }

    void mouseDown() {
        // The event lives on the stack and is gone once dispatching returns, so a callback must
        // not keep the pointer.
        EventMouse event(EventMouse::MouseEventType::Down);
        event.setCursorPosition(1.f, 1.f);
        dispatcher->dispatchEvent(&event);
    }

    // A fixed custom listener on "ping" that logs name and then runs extra.
    EventListenerCustom* listenFixed(int priority, const std::string& name,
                                     std::function<void()> extra = nullptr) {
        EventListenerCustom* listener =
            EventListenerCustom::create("ping", [this, name, extra](EventCustom*) {
                // The name is logged before extra runs, so the entry is there even when extra
                // changes the dispatcher's listeners.
                log.push_back(name);
                if (extra) extra();
            });
        dispatcher->addFixedListener(listener, priority);
        fixedListeners.push_back(listener);
        return listener;
    }

    void TearDown() override {
        // A fixed listener belongs to no node, so it is taken off by hand before the base fixture
        // tears down. Its callback points at this fixture and must not outlive it.
        for (auto* listener : fixedListeners) dispatcher->removeEventListener(listener);
        SceneFixture::TearDown();
    }

    Log log;
    std::vector<engine::EventListener*> fixedListeners;
};

TEST_F(EventDispatch, NodeListenersAreAskedTopmostFirst) {
    Node* a = addNamed(scene, "a");
    Node* aNeg = addNamed(a, "a_neg", -1);
    Node* aPos = addNamed(a, "a_pos", 0);
    Node* g = addNamed(aNeg, "g");  // deep in the tree, but above everything by global z
    // Global z is compared before the position in the tree, so g is drawn last although its parent
    // is drawn first.
    g->setGlobalZOrder(1.f);
    Node* b = addNamed(scene, "b");  // same z as a, arrived later: drawn after a's subtree
    Node* c = addNamed(scene, "c", 2);
    // Registration order is deliberately unrelated to drawing order.
    for (Node* node : {aPos, c, a, g, aNeg, b}) listenOnNode(node, node->getName());

    mouseDown();
    // This is the drawing order backwards. Drawn are a_neg (-1, before its parent), a, a_pos, b, c
    // (2), and finally g with its global z of 1.
    EXPECT_EQ(log, (Log{"g", "c", "b", "a_pos", "a", "a_neg"}));

    // Orders follow later changes of z: b goes above c, g back into the tree.
    log.clear();
    b->setLocalZOrder(5);
    // With global z back at 0, g is drawn right after its parent a_neg, and b with z 5 now comes
    // after c with z 2. Read backwards, this gives the sequence below.
    g->setGlobalZOrder(0.f);
    mouseDown();
    EXPECT_EQ(log, (Log{"b", "c", "a_pos", "a", "g", "a_neg"}));
}

TEST_F(EventDispatch, FixedPrioritiesSurroundNodeListeners) {
    Node* node = addNamed(scene, "node");
    EventListenerCustom* onNode =
        EventListenerCustom::create("ping", [this](EventCustom*) { log.push_back("node"); });
    // A custom listener can be tied to a node too. It then takes its turn between the negative and
    // the positive priorities.
    dispatcher->addNodeListener(onNode, node);
    listenFixed(1, "+1");
    listenFixed(-1, "-1 first");
    listenFixed(2, "+2");
    listenFixed(-1, "-1 second");
    listenFixed(-2, "-2");

    dispatcher->dispatchCustomEvent("ping");
    // Lower numbers come first, and the two listeners at -1 keep the order in which they were
    // registered.
    EXPECT_EQ(log, (Log{"-2", "-1 first", "-1 second", "node", "+1", "+2"}));
}

TEST_F(EventDispatch, ChangesMadeInsideACallbackWaitForTheRightMoment) {
    EventListenerCustom* removed = nullptr;
    EventListenerCustom* added = nullptr;
    // Captured by reference, because removed is assigned only after this listener has been made.
    listenFixed(-1, "first", [&] {
        // The second ping runs this callback again, and without the check it would add another
        // listener.
        if (added) return;
        added = EventListenerCustom::create("ping", [this](EventCustom*) { log.push_back("added"); });
        dispatcher->addFixedListener(added, -2);  // would come first if it counted at once
        // A removal counts at once for delivery, so the listener at priority 1 is skipped in this
        // very dispatch. An added listener, in contrast, has to wait for the next one.
        dispatcher->removeEventListener(removed);
    });
    removed = listenFixed(1, "removed");
    // The test's own reference keeps the listener readable after the dispatcher has let go of it.
    removed->retain();
    EXPECT_EQ(removed->getReferenceCount(), 3u);  // ours, the pool's, the dispatcher's
    // Drops the pool's reference, leaving the test's and the dispatcher's, so the count of 1
    // checked after the ping shows that the dispatcher released its own.
    drainPool();

    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(log, (Log{"first"}));
    EXPECT_FALSE(removed->isRegistered());
    EXPECT_EQ(removed->getReferenceCount(), 1u);  // the dispatcher let go at the end
    removed->release();

    log.clear();
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(log, (Log{"added", "first"}));
    // This listener was not made by listenFixed(), so TearDown() does not know it and the test has
    // to remove it.
    dispatcher->removeEventListener(added);
}

TEST_F(EventDispatch, RemovingAWholeIdInsideACallbackSilencesTheRest) {
    listenFixed(-1, "first", [this] { dispatcher->removeListenersById("ping"); });
    listenFixed(1, "second");
    dispatcher->dispatchCustomEvent("ping");
    // The second ping finds no listener left, so two dispatches leave a single entry.
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(log, (Log{"first"}));
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
}

TEST_F(EventDispatch, ListenerOfANodeOutsideTheRunningSceneWaitsForItsEnter) {
    Node* node = Node::create();
    EventListenerMouse* listener = listenOnNode(node, "node");
    // Being registered is not enough: the listener stays paused until its node enters the running
    // scene.
    EXPECT_TRUE(listener->isPaused());
    mouseDown();
    EXPECT_TRUE(log.empty());

    Node* sibling = addNamed(scene, "sibling");
    listenOnNode(sibling, "sibling");
    scene->addChild(node);  // enters and is drawn last
    mouseDown();
    EXPECT_EQ(log, (Log{"node", "sibling"}));

    log.clear();
    // Keeps the node alive after it leaves its parent, so that leaving the scene and being
    // destroyed can be checked separately.
    node->retain();
    node->removeFromParent();
    mouseDown();
    EXPECT_EQ(log, (Log{"sibling"}));
    drainPool();
    // Exactly one reference must be left, or the release below would not destroy the node.
    ASSERT_EQ(node->getReferenceCount(), 1u);
    node->release();  // destroyed: its listener goes with it
    mouseDown();
    EXPECT_EQ(log, (Log{"sibling", "sibling"}));
}

TEST_F(EventDispatch, DisabledDispatcherDeliversNothing) {
    listenOnNode(addNamed(scene, "node"), "node");
    listenFixed(1, "fixed");
    dispatcher->setEnabled(false);
    mouseDown();
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_TRUE(log.empty());
    dispatcher->setEnabled(true);
    mouseDown();
    dispatcher->dispatchCustomEvent("ping");
    // One entry each: what was sent while the dispatcher was disabled is dropped, not delivered
    // later.
    EXPECT_EQ(log, (Log{"node", "fixed"}));
}

TEST_F(EventDispatch, RemoveAllListenersKeepsTheInternalIds) {
    const char* internalIds[] = {"event_come_to_foreground", "event_come_to_background",
                                 "event_renderer_recreated"};
    std::vector<EventListenerCustom*> internal;
    for (const char* id : internalIds) {
        internal.push_back(
            dispatcher->addCustomListener(id, [this, id](EventCustom*) { log.push_back(id); }));
    }
    dispatcher->addCustomListener("other", [this](EventCustom*) { log.push_back("other"); });
    listenOnNode(addNamed(scene, "node"), "node");

    dispatcher->removeAllListeners();
    for (const char* id : internalIds) dispatcher->dispatchCustomEvent(id);
    dispatcher->dispatchCustomEvent("other");
    mouseDown();
    EXPECT_EQ(log, (Log{internalIds[0], internalIds[1], internalIds[2]}));

    // removeAllListeners() leaves these registered, and their callbacks point at this fixture, so
    // they have to be removed one by one.
    for (auto* listener : internal) dispatcher->removeEventListener(listener);
    // Engine listeners of other IDs go as well, the scene's projection listener among them.
    EXPECT_FALSE(dispatcher->hasEventListener(engine::Director::EVENT_PROJECTION_CHANGED));
}

TEST_F(EventDispatch, MouseTypesReachOnlyTheirCallback) {
    Node* bottom = addNamed(scene, "bottom");
    Node* top = addNamed(scene, "top");
    EventListenerMouse* all = EventListenerMouse::create();
    all->onMouseDown = [this](EventMouse*) { log.push_back("down"); };
    all->onMouseUp = [this](EventMouse*) { log.push_back("up"); };
    all->onMouseMove = [this](EventMouse*) { log.push_back("move"); };
    all->onMouseScroll = [this](EventMouse* e) {
        log.push_back("scroll " + std::to_string(int(e->getScrollY())));
    };
    dispatcher->addNodeListener(all, bottom);
    // The topmost listener has no callbacks at all: it neither acts nor stops the event.
    dispatcher->addNodeListener(EventListenerMouse::create(), top);

    struct Case {
        EventMouse::MouseEventType type;
        Log expected;
    };
    const Case cases[] = {
        {EventMouse::MouseEventType::Down, {"down"}}, {EventMouse::MouseEventType::Up, {"up"}},
        {EventMouse::MouseEventType::Move, {"move"}}, {EventMouse::MouseEventType::Scroll, {"scroll -3"}},
        {EventMouse::MouseEventType::None, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        EventMouse event(c.type);
        // Scroll data is set whatever the type, which shows that the type alone picks the
        // callback. An event of type None reaches none of them.
        event.setScrollData(0.f, -3.f);
        dispatcher->dispatchEvent(&event);
        EXPECT_EQ(log, c.expected) << static_cast<int>(c.type);
    }
}

TEST_F(EventDispatch, StoppedEventReachesNoFurtherListener) {
    Node* bottom = addNamed(scene, "bottom");
    Node* top = addNamed(scene, "top");
    listenOnNode(bottom, "bottom");
    EventListenerMouse* stopper = EventListenerMouse::create();
    stopper->onMouseDown = [this, top](EventMouse* e) {
        EXPECT_EQ(e->getCurrentTarget(), top);
        log.push_back("top");
        // Stopping ends the whole delivery: neither the node underneath nor the fixed listener at
        // priority 1, which would come after the nodes, is called.
        e->stopPropagation();
    };
    dispatcher->addNodeListener(stopper, top);
    listenFixed(1, "after");
    mouseDown();
    EXPECT_EQ(log, (Log{"top"}));
}

TEST_F(EventDispatch, MouseEventKeepsStartAndPreviousPoints) {
    EventMouse event(EventMouse::MouseEventType::Move);
    event.setCursorPosition(3.f, 4.f);
    // The first position set both the start and the previous point to (3, 4). This one moves only
    // the current point, so the delta is (5 - 3, 9 - 4) = (2, 5).
    event.setCursorPosition(5.f, 9.f);
    EXPECT_EQ(event.getStartLocation(), engine::Vec2(3.f, 4.f));
    EXPECT_EQ(event.getPreviousLocation(), engine::Vec2(3.f, 4.f));
    EXPECT_EQ(event.getLocation(), engine::Vec2(5.f, 9.f));
    EXPECT_EQ(event.getDelta(), engine::Vec2(2.f, 5.f));
    EXPECT_EQ(event.getMouseButton(), EventMouse::MouseButton::None);
}

TEST_F(EventDispatch, UnavailableCustomListenerComesBackUnregistered) {
    // With no callback a listener is still returned, but it is not registered. A null check alone
    // does not tell the caller that, so isRegistered() has to be asked.
    EventListenerCustom* empty = dispatcher->addCustomListener("ping", nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
}

}  // namespace
