/*
 * Checks how a single touch travels through the dispatcher to one-by-one listeners, each bound to
 * its own node. Every listener writes its name and the phase into a shared log, so comparing the
 * log checks both who was called and in which order. A began callback returns whether it claims
 * the touch, and that answer decides who hears the later phases. The last test leaves the
 * dispatcher out and looks at the points the touch itself remembers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/EventTouch.h"
#include "engine/2d/Node.h"
#include "engine/2d/Touch.h"
#include "tests/engine/2d/SceneFixture.h"

using engine::Event;
using engine::EventListenerTouchOneByOne;
using engine::EventTouch;
using engine::Node;
using engine::Touch;
using lornfell_test::SceneFixture;

namespace {

using Log = std::vector<std::string>;

class TouchDispatch : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // The fixture holds the reference from new until TearDown, so one touch object lives
        // through all phases of a gesture.
        touch = new Touch();
        touch->setTouchInfo(0, 10.f, 20.f);
    }
    void TearDown() override {
        touch->release();
        SceneFixture::TearDown();
    }

    // A one-by-one listener on a new top-level node; claims on began when asked to.
    EventListenerTouchOneByOne* listen(const std::string& name, bool claim, bool swallow) {
        // All nodes get local order 0, so the one added last lies on top and its listener is asked
        // first.
        Node* node = Node::create();
        scene->addChild(node, 0, name);
        EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowing(swallow);
        // Name and claim are captured by value because the callbacks run after this function has
        // returned.
        listener->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + " began");
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + " moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + " ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + " cancelled"); };
        dispatcher->addNodeListener(listener, node);
        return listener;
    }

    // The event lives on the stack for one dispatch only; what ties the phases together is the
    // same touch in each.
    void send(EventTouch::EventCode code) {
        EventTouch event;
        event.setEventCode(code);
        event.addTouch(touch);
        dispatcher->dispatchEvent(&event);
    }

    // The last phase is a parameter so that a gesture can end in a cancel as well.
    void gesture(EventTouch::EventCode last = EventTouch::EventCode::Ended) {
        send(EventTouch::EventCode::Began);
        send(EventTouch::EventCode::Moved);
        send(last);
    }

    Touch* touch = nullptr;
    Log log;
};

TEST_F(TouchDispatch, SwallowedTouchStaysWithTheTopmostClaimer) {
    // This listener would claim too, so its absence from the log is due to the swallowing alone.
    listen("bottom", true, false);
    EventListenerTouchOneByOne* top = listen("top", true, true);  // added last: topmost
    gesture();
    EXPECT_EQ(log, (Log{"top began", "top moved", "top ended"}));
    // The end of the gesture must also clear the claim, or the listener would still hold a
    // finished touch.
    EXPECT_TRUE(top->claimedTouches().empty());
}

TEST_F(TouchDispatch, OnlyClaimersHearTheRestOfTheGesture) {
    listen("bottom", true, false);
    listen("middle", false, true);  // declines: swallowing does not matter then
    listen("top", true, false);
    gesture(EventTouch::EventCode::Cancelled);
    EXPECT_EQ(log, (Log{"top began", "middle began", "bottom began", "top moved", "bottom moved",
                        "top cancelled", "bottom cancelled"}));
}

TEST_F(TouchDispatch, ListenerRemovedOnBeganNeitherClaimsNorHearsMore) {
    // Despite its name this listener is added first and so is asked last. The remover runs before
    // it and takes it out while the began event is still under way. Since "bottom" claims without
    // swallowing, "top" would otherwise have been called.
    EventListenerTouchOneByOne* top = listen("top", true, true);
    listen("bottom", true, false);
    EventListenerTouchOneByOne* remover = listen("remover", false, false);
    remover->onTouchBegan = [this, top](Touch*, Event*) {
        log.push_back("remover began");
        dispatcher->removeEventListener(top);
        // Declining keeps the remover itself out of the moved and ended phases.
        return false;
    };
    gesture();
    EXPECT_EQ(log, (Log{"remover began", "bottom began", "bottom moved", "bottom ended"}));
}

TEST_F(TouchDispatch, TouchKeepsStartAndPreviousPointsInViewUnits) {
    EXPECT_EQ(touch->getStartLocationInView(), engine::Vec2(10.f, 20.f));
    EXPECT_EQ(touch->getPreviousLocationInView(), engine::Vec2(10.f, 20.f));
    // The first call, in SetUp, set start, previous and current to the same point. This one moves
    // the old current point (10, 20) to previous and leaves the start alone.
    touch->setTouchInfo(0, 15.f, 25.f, 0.5f, 1.f);
    EXPECT_EQ(touch->getStartLocationInView(), engine::Vec2(10.f, 20.f));
    EXPECT_EQ(touch->getPreviousLocationInView(), engine::Vec2(10.f, 20.f));
    EXPECT_EQ(touch->getLocationInView(), engine::Vec2(15.f, 25.f));
    EXPECT_EQ(touch->getCurrentForce(), 0.5f);
}

}  // namespace
