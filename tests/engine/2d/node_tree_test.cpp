/*
 * Builds small node trees by hand and checks how they behave: sorting and drawing order, lookup,
 * enter and exit, reference counts, cameras, cascading colour and actions. The scene and director
 * come from the fixture; a tree made with create() stays inactive until it is added under that
 * running scene, so tests compare the state before and after that call. Nodes pass to their
 * parents without a release, and a test that calls retain() owes the matching release(). Expected
 * child orders are written as lists of names, so a wrong position fails as well as a missing node.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "tests/engine/2d/SceneFixture.h"

using engine::Node;
using engine::Scene;
using lornfell_test::RecordingNode;
using lornfell_test::SceneFixture;

namespace {

// Keeps the order of the pointers, and reads through them without a null check, so the list must
// hold live nodes only.
std::vector<std::string> namesOf(const std::vector<Node*>& nodes) {
    std::vector<std::string> names;
    for (Node* node : nodes) names.push_back(node->getName());
    return names;
}

using Names = std::vector<std::string>;

// Adds nothing of its own: it gives the tests their suite name and passes on the fixture's scene,
// director and drainPool().
class NodeTree : public SceneFixture {};

TEST_F(NodeTree, ChildrenSortByLocalZThenArrivalOnlyWhenNeeded) {
    Node* parent = Node::create();
    // The z values arrive out of order and 0 appears twice, so both sort keys matter: z first,
    // then arrival for z0 and z0b.
    for (auto [name, z] : {std::pair{"z2", 2}, {"z0", 0}, {"z1", 1}, {"z0b", 0}}) {
        Node* child = Node::create();
        parent->addChild(child, z, name);
    }
    // addChild() only appends. The order stays as added until sortChildren() runs, so code that
    // needs sorted children must sort first.
    EXPECT_EQ(namesOf(parent->getChildren()), (Names{"z2", "z0", "z1", "z0b"}));
    parent->sortChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), (Names{"z0", "z0b", "z1", "z2"}));

    // Reordering with the same z makes the child the latest arrival of its z.
    parent->reorderChild(parent->findChildByName("z0"), 0);
    parent->sortChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), (Names{"z0b", "z0", "z1", "z2"}));

    // setLocalZOrder goes through the parent; an equal value changes nothing.
    std::uint32_t arrival = parent->findChildByName("z2")->getOrderOfArrival();
    parent->findChildByName("z2")->setLocalZOrder(2);
    EXPECT_EQ(parent->findChildByName("z2")->getOrderOfArrival(), arrival);
    // A changed value takes effect at the next sort: -5 is below both zeros, so z2 moves from the
    // back to the front.
    parent->findChildByName("z2")->setLocalZOrder(-5);
    parent->sortChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), (Names{"z2", "z0b", "z0", "z1"}));
}

// visit() sorts by itself, as nothing here calls sortChildren() and "minus" is still drawn before
// "zero", which was added earlier. The parent's own draw comes between the negative children and
// those at 0 or above.
TEST_F(NodeTree, VisitDrawsNegativeChildrenThenParentThenTheRest) {
    std::vector<std::string> log;
    RecordingNode* parent = RecordingNode::create("parent", &log);
    // Added first but with z 0: still after the parent.
    parent->addChild(RecordingNode::create("zero", &log), 0);
    parent->addChild(RecordingNode::create("minus", &log), -1);
    parent->addChild(RecordingNode::create("zero-later", &log), 0);
    RecordingNode* hidden = RecordingNode::create("hidden", &log);
    hidden->addChild(RecordingNode::create("under-hidden", &log), 0);
    // Hiding a node cuts off its whole subtree: "under-hidden" is visible itself but must not
    // reach the log either.
    hidden->setVisible(false);
    parent->addChild(hidden, 5);

    // The visit is called directly with a null renderer, which is enough because the result is
    // read from the names in the log.
    parent->visit(nullptr, engine::Mat4(), 0);
    EXPECT_EQ(log, (Names{"minus", "parent", "zero", "zero-later"}));
}

// Two children share the name "progress" to show that the first in child order wins, and the
// grandchild shows that the search stops one level down.
TEST_F(NodeTree, FindByNameAndTagLooksAtDirectChildrenInOrder) {
    Node* parent = Node::create();
    Node* first = Node::create();
    Node* second = Node::create();
    Node* holder = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(first, 0, "progress");
    parent->addChild(second, 0, "progress");
    // The integer overload sets a tag instead of a name, so holder can be found by 7.
    parent->addChild(holder, 0, 7);
    holder->addChild(grandchild, 0, "label_progress");

    EXPECT_EQ(parent->findChildByName("progress"), first);
    EXPECT_EQ(parent->findChildByName("label_progress"), nullptr);
    EXPECT_EQ(parent->findChildByTag(7), holder);
    EXPECT_EQ(parent->findChildByTag(8), nullptr);

    // Children added by tag never had a name set: "" finds none of them.
    Node* byTag = Node::create();
    byTag->addChild(Node::create(), 0, 1);
    byTag->addChild(Node::create(), 0, 2);
    EXPECT_EQ(byTag->findChildByName(""), nullptr);
    // addChild(child) sets the (empty) name, which then matches "".
    Node* unnamed = Node::create();
    byTag->addChild(unnamed);
    EXPECT_EQ(byTag->findChildByName(""), unnamed);

    // Removing what is not there changes nothing.
    Node* stranger = Node::create();
    parent->removeChild(stranger, true);
    parent->removeChildNamed("nobody", true);
    parent->removeChildTagged(99, true);
    EXPECT_EQ(parent->childCount(), 3u);
    // Removes one match, not all of them: first goes, and the same lookup then finds second.
    parent->removeChildNamed("progress", true);
    EXPECT_EQ(parent->findChildByName("progress"), second);
}

// A pattern is a path of regular expressions. A plain one tests the direct children, "/" goes down
// a level, a leading "//" searches at any depth, and ".." steps back to the parent of the match.
TEST_F(NodeTree, ForEachChildMatchingFollowsLevelsDepthAndParent) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* a1 = Node::create();
    Node* b1 = Node::create();
    root->addChild(a, 0, "item_a");
    root->addChild(b, 0, "box");
    a->addChild(a1, 0, "item_a1");
    b->addChild(b1, 0, "item_b1");

    struct Case {
        const char* pattern;
        Names expected;
    };
    // "item_.*" gives only item_a, since item_a1 and item_b1 are one level deeper; with "//" all
    // three match, a parent before its own child. "box/item_b1/.." goes down to b1 and back up, so
    // it reports box.
    const Case cases[] = {
        {"item_.*", {"item_a"}},
        {"box/item_.*", {"item_b1"}},
        {"//item_.*", {"item_a", "item_a1", "item_b1"}},
        {"box/item_b1/..", {"box"}},
        {"nothing", {}},
        {"([", {}},  // not a valid expression: nothing, no exception
    };
    for (const Case& c : cases) {
        Names found;
        root->forEachChildMatching(c.pattern, [&](Node* node) {
            found.push_back(node->getName());
            // Returning false asks for the next match, so the list collects them all.
            return false;
        });
        EXPECT_EQ(found, c.expected) << c.pattern;
    }

    int calls = 0;
    // Returning true ends the walk: three nodes match this pattern, but the callback runs once.
    root->forEachChildMatching("//item_.*", [&](Node*) { return ++calls == 1; });
    EXPECT_EQ(calls, 1);
}

TEST_F(NodeTree, EnterAndExitFollowTheRunningParent) {
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    child->addChild(grandchild);
    std::vector<std::string> events;
    child->setOnEnterCallback([&] { events.push_back("enter"); });
    child->setOnEnterTransitionFinishedCallback([&] { events.push_back("entered"); });
    child->setOnExitTransitionStartedCallback([&] { events.push_back("exit-starting"); });
    child->setOnExitCallback([&] {
        // The child still has its parent while it is told it leaves.
        events.push_back(child->getParent() == parent ? "exit-with-parent" : "exit-orphan");
    });

    // The count covers attached nodes outside this test too, such as the fixture's scene, so only
    // differences from this value are compared.
    const int before = Node::getAttachedNodeCount();
    parent->addChild(child);
    // The parent is not running yet, so linking the child fires no callback and leaves it idle.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(child->isRunning());

    scene->addChild(parent);
    EXPECT_EQ(events, (Names{"enter", "entered"}));
    EXPECT_TRUE(grandchild->isRunning());
    // parent, child and grandchild entered together, hence 3; the late node below makes it 4.
    EXPECT_EQ(Node::getAttachedNodeCount(), before + 3);

    // Adding under a running parent enters at once.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_TRUE(late->isRunning());
    EXPECT_TRUE(late->isTransitionFinished());
    EXPECT_EQ(Node::getAttachedNodeCount(), before + 4);

    events.clear();
    // This reference keeps the child alive after its parent lets go, so that its state can still
    // be read below.
    child->retain();
    parent->removeChild(child, true);
    EXPECT_EQ(events, (Names{"exit-starting", "exit-with-parent"}));
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(grandchild->isRunning());
    // Removing child takes grandchild out as well: 4 - 2 leaves parent and late.
    EXPECT_EQ(Node::getAttachedNodeCount(), before + 2);
    child->release();

    scene->removeChild(parent, true);
    EXPECT_EQ(Node::getAttachedNodeCount(), before);
}

TEST_F(NodeTree, ParentHoldsOneReferencePerChild) {
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    child->retain();
    // Draining drops the reference that create() left with the pool, so only the explicit retain()
    // counts and the numbers below are exact. Without the two retains, both nodes would be
    // destroyed here.
    drainPool();
    EXPECT_EQ(child->getReferenceCount(), 1u);
    parent->addChild(child);
    EXPECT_EQ(child->getReferenceCount(), 2u);
    parent->removeChild(child, true);
    EXPECT_EQ(child->getReferenceCount(), 1u);

    parent->addChild(child);
    parent->release();  // the parent goes; the child only loses its link
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(child->getParent(), nullptr);
    child->release();
}

TEST_F(NodeTree, SceneKeepsItsDefaultCameraAndWindowSize) {
    EXPECT_EQ(scene->getContentSize(), director->getWindowSize());
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
    EXPECT_EQ(Node::create()->getDescription(), "<Node | Tag = -1");

    engine::Camera* camera = scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getRenderOrder(), 32511);
    EXPECT_EQ(scene->getCameras(), std::vector<engine::Camera*>{camera});

    scene->addChild(Node::create());
    scene->addChild(Node::create());
    scene->removeAllChildren();
    // removeAllChildren() on a scene spares its default camera: three children go in and one
    // stays, still registered as a camera.
    ASSERT_EQ(scene->childCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], camera);
    EXPECT_EQ(scene->getCameras(), std::vector<engine::Camera*>{camera});

    Node* child = Node::create();
    scene->addChild(child);
    EXPECT_EQ(child->getScene(), scene);
    // getScene() gives the scene a node hangs under, so the scene itself and a detached node both
    // answer null.
    EXPECT_EQ(scene->getScene(), nullptr);
    EXPECT_EQ(Node::create()->getScene(), nullptr);
}

TEST_F(NodeTree, CamerasRegisterOnEnterAndSortByDepth) {
    engine::Camera* front = engine::Camera::createOrthographic(100.f, 100.f, -1.f, 1.f);
    engine::Camera* back = engine::Camera::createOrthographic(100.f, 100.f, -1.f, 1.f);
    front->setDepth(5);
    back->setDepth(-3);
    Node* holder = Node::create();
    holder->addChild(front);
    holder->addChild(back);
    // The holder is not in the scene yet, so its cameras are not registered and only the default
    // one is listed.
    EXPECT_EQ(scene->getCameras().size(), 1u);

    scene->addChild(holder);
    // front was added before back but comes last: the list is sorted by depth, with the default
    // camera between -3 and 5.
    EXPECT_EQ(scene->getCameras(), (std::vector<engine::Camera*>{back, scene->getDefaultCamera(), front}));

    // Removing the holder makes both of its cameras leave the list, though neither is removed
    // directly.
    holder->removeFromParent();
    EXPECT_EQ(scene->getCameras(), std::vector<engine::Camera*>{scene->getDefaultCamera()});
}

TEST_F(NodeTree, OpacityAndColourCascadeOnlyWhenEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    // Switching the cascade on updates the child at once, without another setOpacity() on the
    // parent.
    parent->setOpacityCascade(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);  // 128 * 128 / 255, truncated

    parent->setOpacityCascade(false);
    // With the cascade off, the child shows its own 128 again instead of 64; the parent's value is
    // untouched.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);

    parent->setColorCascade(true);
    parent->setColor(engine::Rgb8(255, 128, 0));
    EXPECT_EQ(child->getDisplayedColor(), engine::Rgb8(255, 128, 0));
    parent->setColorCascade(false);
    // The child's own colour was white all along, and only the displayed colour had taken the
    // parent's.
    EXPECT_EQ(child->getDisplayedColor(), engine::Rgb8::WHITE);
    EXPECT_EQ(parent->getDisplayedColor(), engine::Rgb8(255, 128, 0));
}

// An action that counts its steps and finishes after a given number.
class CountingAction : public engine::Action {
public:
    explicit CountingAction(int length) : length_(length) {}
    bool isDone() const override { return steps >= length_; }
    void step(float) override { ++steps; }
    int steps = 0;

private:
    int length_;
};

TEST_F(NodeTree, ActionsWaitForTheRunningStateAndEndWithCleanup) {
    engine::ActionManager* actions = director->getActionManager();
    Node* node = Node::create();
    auto* action = new CountingAction(3);
    node->runAction(action);
    // Gives up the reference from new. The manager holds its own, which is why action can still be
    // read below.
    action->release();
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(node), 1u);

    actions->update(0.1f);
    EXPECT_EQ(action->steps, 0);  // paused: the node is not running

    // Entering the running scene resumes the waiting action, so the next update steps it for the
    // first time.
    scene->addChild(node);
    actions->update(0.1f);
    EXPECT_EQ(action->steps, 1);

    auto* endless = new CountingAction(1000);
    node->runAction(endless);
    endless->release();
    // Drops both actions unfinished, the first after 1 of 3 steps. Neither pointer may be used
    // after this, as the manager held the remaining references.
    node->cleanup();
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(node), 0u);
}

}  // namespace
