/*
 * Checks how a node turns its position, anchor, rotation, scale and skew into matrices, and what a
 * visit does with the result. Some tests read the matrices or the bounding box straight after the
 * setters, with no visit. Others call visit with an identity parent matrix and then read the
 * model-view matrix, dirty flags, position or draw log it leaves behind. Those tests must visit
 * again after each change, since what they read is brought up to date by the visit and not by the
 * setter. The camera tests also use the scene's default camera from the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"
#include "tests/engine/2d/SceneFixture.h"

using engine::Mat4;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using lornfell_test::RecordingNode;
using lornfell_test::SceneFixture;

namespace {

// An absolute tolerance, used for matrix elements and points alike; the angles recovered from a
// quaternion get a looser 1e-3.
constexpr float kTolerance = 1e-4f;

void expectMatNear(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], kTolerance) << "element " << i;
}

class NodeTransform : public SceneFixture {};

// The anchor in points is the anchor times the size, (0.5 * 100, 0.5 * 50) = (50, 25), and it is
// subtracted from the position: 10 - 50 = -40 and 10 - 25 = -15. Elements 12 and 13 hold the x and
// y translation. With the anchor ignored the translation is the bare position again.
TEST_F(NodeTransform, AnchorPointShiftsTheModelViewUnlessIgnored) {
    RecordingNode* node = RecordingNode::create("n", nullptr);
    node->setContentSize(Size(100.f, 50.f));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(10.f, 10.f);
    EXPECT_EQ(node->getAnchorInPoints(), Vec2(50.f, 25.f));

    node->visit(nullptr, Mat4(), 0);
    EXPECT_NEAR(node->getModelViewTransform().m[12], -40.f, kTolerance);
    EXPECT_NEAR(node->getModelViewTransform().m[13], -15.f, kTolerance);

    node->setAnchorIgnoredForPosition(true);
    node->visit(nullptr, Mat4(), 0);
    EXPECT_NEAR(node->getModelViewTransform().m[12], 10.f, kTolerance);
    EXPECT_NEAR(node->getModelViewTransform().m[13], 10.f, kTolerance);
}

// Each visit reports only what changed since the one before, so the first carries both flags and
// the move to (5, 5) the transform flag alone. The order of the steps matters: the last visit can
// expect 0 only because the earlier ones used up the flags.
TEST_F(NodeTransform, UnchangedSettersDoNotMarkTheTransform) {
    RecordingNode* node = RecordingNode::create("n", nullptr);
    node->setContentSize(Size(10.f, 10.f));
    node->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(node->lastFlags, Node::FLAGS_TRANSFORM_DIRTY | Node::FLAGS_CONTENT_SIZE_DIRTY);

    node->setPosition(5.f, 5.f);
    node->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(node->lastFlags, Node::FLAGS_TRANSFORM_DIRTY);

    // Same position again, and anchor / size changes below the tolerance.
    node->setPosition(5.f, 5.f);
    node->setAnchorPoint(Vec2(1e-8f, 0.f));
    node->setContentSize(Size(10.f + 1e-7f, 10.f));
    node->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(node->lastFlags, 0u);
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0.f, 0.f));
}

TEST_F(NodeTransform, BoundingBoxIsTheAxisAlignedBoxOfTheMappedRectangle) {
    struct Case {
        const char* what;
        Vec2 anchor;
        Vec2 position;
        float rotation;
        Vec2 scale;
        Rect expected;
    };
    // The expected boxes have positive sizes even when the mapping flips the rectangle: a y scale
    // of -1 maps 0..50 to -50..0, so the origin drops to -50 and the height stays 50. Turned by 45
    // degrees about its centre, the 100 x 50 rectangle reaches (50 + 25) / sqrt(2) from the centre
    // on both axes, which gives the 75 and 150 terms.
    const Case cases[] = {
        {"plain", {0.f, 0.f}, {3.f, 4.f}, 0.f, {1.f, 1.f}, {3.f, 4.f, 100.f, 50.f}},
        {"centred", {0.5f, 0.5f}, {0.f, 0.f}, 0.f, {1.f, 1.f}, {-50.f, -25.f, 100.f, 50.f}},
        {"scaled", {0.f, 0.f}, {0.f, 0.f}, 0.f, {2.f, -1.f}, {0.f, -50.f, 200.f, 50.f}},
        // A positive rotation turns clockwise: the x axis points down.
        {"rotated", {0.f, 0.f}, {0.f, 0.f}, 90.f, {1.f, 1.f}, {0.f, -100.f, 50.f, 100.f}},
        {"rotated 45",
         {0.5f, 0.5f},
         {0.f, 0.f},
         45.f,
         {1.f, 1.f},
         {-75.f / std::sqrt(2.f), -75.f / std::sqrt(2.f), 150.f / std::sqrt(2.f), 150.f / std::sqrt(2.f)}},
    };
    for (const Case& c : cases) {
        // A fresh node for each case keeps one case's rotation or scale out of the next.
        Node* node = Node::create();
        node->setContentSize(Size(100.f, 50.f));
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setRotation(c.rotation);
        node->setScale(c.scale.x, c.scale.y);
        Rect box = node->getBoundingBox();
        EXPECT_NEAR(box.origin.x, c.expected.origin.x, kTolerance) << c.what;
        EXPECT_NEAR(box.origin.y, c.expected.origin.y, kTolerance) << c.what;
        EXPECT_NEAR(box.size.width, c.expected.size.width, kTolerance) << c.what;
        EXPECT_NEAR(box.size.height, c.expected.size.height, kTolerance) << c.what;
    }
}

TEST_F(NodeTransform, WorldTransformsChainParentsAndInvert) {
    Node* root = Node::create();
    Node* middle = Node::create();
    Node* leaf = Node::create();
    root->addChild(middle);
    middle->addChild(leaf);
    root->setPosition(100.f, 0.f);
    middle->setScale(2.f);
    middle->setRotation(90.f);
    leaf->setPosition(10.f, 0.f);

    // leaf origin: (10, 0) scaled to (20, 0), turned clockwise to (0, -20), moved by (100, 0).
    Vec3 world = leaf->localToWorldMatrix().transformPoint(Vec3(0.f, 0.f, 0.f));
    EXPECT_NEAR(world.x, 100.f, kTolerance);
    EXPECT_NEAR(world.y, -20.f, kTolerance);

    // Naming an ancestor stops the chain below it, so middle's own scale and rotation stay out and
    // the leaf's plain position of 10 remains.
    Vec3 inMiddle = leaf->localToParentMatrix(middle).transformPoint(Vec3(0.f, 0.f, 0.f));
    EXPECT_NEAR(inMiddle.x, 10.f, kTolerance);
    expectMatNear(leaf->localToWorldMatrix() * leaf->worldToLocalMatrix(), Mat4());
    expectMatNear(middle->localToParentMatrix() * middle->parentToLocalMatrix(), Mat4());

    Mat4 affine = leaf->localToWorldAffine();
    EXPECT_NEAR(affine.m[12], 100.f, kTolerance);
    EXPECT_NEAR(affine.m[13], -20.f, kTolerance);
}

TEST_F(NodeTransform, RotationRoundTripsThroughTheQuaternion) {
    Node* node = Node::create();
    node->setRotation3D(Vec3(20.f, -30.f, 40.f));
    engine::Quaternion q = node->getRotationQuat();

    Node* other = Node::create();
    other->setRotationQuat(q);
    Vec3 angles = other->getRotation3D();
    EXPECT_NEAR(angles.x, 20.f, 1e-3f);
    EXPECT_NEAR(angles.y, -30.f, 1e-3f);
    EXPECT_NEAR(angles.z, 40.f, 1e-3f);
    // Different angle triples can describe the same rotation, so the matrices are compared as well
    // as the angles.
    expectMatNear(other->localToParentMatrix(), node->localToParentMatrix());

    // A rotational skew turns the axes by different angles: here only the y axis.
    Node* skewed = Node::create();
    // The y axis (0, 1) turns clockwise onto (1, 0), read from elements 4 and 5, while the x axis
    // in elements 0 and 1 stays put. Both axes then coincide, so this matrix has no inverse.
    skewed->setSkewRotationX(90.f);
    const Mat4& m = skewed->localToParentMatrix();
    EXPECT_NEAR(m.m[0], 1.f, kTolerance);
    EXPECT_NEAR(m.m[1], 0.f, kTolerance);
    EXPECT_NEAR(m.m[4], 1.f, kTolerance);
    EXPECT_NEAR(m.m[5], 0.f, kTolerance);
}

TEST_F(NodeTransform, ExtraTransformAppliesAndRestores) {
    Node* node = Node::create();
    node->setPosition(5.f, 0.f);
    // Held by value, so it still has the untouched matrix to compare with once the extra transform
    // is gone.
    Mat4 plain = node->localToParentMatrix();

    Mat4 shift = Mat4::createTranslation(0.f, 7.f, 0.f);
    node->setExtraTransform(&shift);
    Vec3 p = node->localToParentMatrix().transformPoint(Vec3(0.f, 0.f, 0.f));
    EXPECT_NEAR(p.x, 5.f, kTolerance);
    EXPECT_NEAR(p.y, 7.f, kTolerance);

    node->setExtraTransform(nullptr);
    expectMatNear(node->localToParentMatrix(), plain);
}

// A normalized position is a fraction of the parent's size, resolved during the visit: (0.5 * 200,
// 0.25 * 100) = (100, 25), then x = 0.5 * 400 = 200 once the parent widens. A hidden child is
// skipped, so its position stays at (0, 0).
TEST_F(NodeTransform, NormalizedPositionFollowsTheParentOnlyWhileVisible) {
    Node* parent = Node::create();
    parent->setContentSize(Size(200.f, 100.f));
    RecordingNode* child = RecordingNode::create("c", nullptr);
    parent->addChild(child);
    child->setPositionNormalized(Vec2(0.5f, 0.25f));
    child->setVisible(false);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->getPosition(), Vec2(0.f, 0.f));
    EXPECT_EQ(child->draws, 0);

    child->setVisible(true);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->getPosition(), Vec2(100.f, 25.f));

    parent->setContentSize(Size(400.f, 100.f));
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->getPosition(), Vec2(200.f, 25.f));
}

TEST_F(NodeTransform, CameraMaskDecidesWhatTheVisitingCameraDraws) {
    std::vector<std::string> log;
    RecordingNode* root = RecordingNode::create("root", &log);
    RecordingNode* other = RecordingNode::create("other", &log);
    root->addChild(other);
    other->setCameraMask(2, true);

    engine::Camera* camera = scene->getDefaultCamera();  // flag 1
    engine::Camera::setVisitingCamera(camera);
    root->visit(nullptr, Mat4(), 0);
    // The visiting camera is static state shared by all nodes; clearing it lets the second visit
    // run without a camera, where the mask filters nothing and both nodes draw. With the camera
    // set, mask 2 shares no bit with flag 1, so only root draws.
    engine::Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"root"}));

    log.clear();
    root->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "other"}));
}

TEST_F(NodeTransform, HitTestRejectsMissingCameraAndDegenerateRectangles) {
    const Mat4 identity;
    const engine::Camera* camera = scene->getDefaultCamera();
    EXPECT_FALSE(
        Node::hitTestScreenPoint(Vec2(1.f, 1.f), nullptr, identity, Rect(0.f, 0.f, 10.f, 10.f), nullptr));
    // A real camera is passed from here on, so the rectangle alone, first with zero width and then
    // with negative height, has to cause the refusal.
    EXPECT_FALSE(
        Node::hitTestScreenPoint(Vec2(1.f, 1.f), camera, identity, Rect(0.f, 0.f, 0.f, 10.f), nullptr));
    EXPECT_FALSE(
        Node::hitTestScreenPoint(Vec2(1.f, 1.f), camera, identity, Rect(0.f, 0.f, 10.f, -1.f), nullptr));
}

}  // namespace
