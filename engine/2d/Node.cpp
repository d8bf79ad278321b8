/*
 * Holds the scene tree: each node owns references to its children, keeps its placement, colour and
 * opacity, and passes lifecycle calls and drawing down to them. Setters mostly just store a value
 * and raise dirty flags; localToParentMatrix and processParentFlags do the work when the result is
 * next needed. visit sorts the children, refreshes the model-view matrix and draws in z-order.
 * onEnter and onExit resume and pause the node's actions, timers and listeners, and the destructor
 * detaches it from those services before releasing them.
 */
#include "engine/2d/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <regex>

#include "engine/2d/ActionManager.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Component.h"
#include "engine/2d/ComponentContainer.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

// Both counters and the visiting camera are plain globals: the tree is main-thread only.
std::uint32_t gGlobalOrderOfArrival = 0;
// Raised in onEnter and lowered in onExit, each time only if running_ is really about to change,
// so a repeated call does not count a node twice.
int gAttachedNodeCount = 0;

// Degrees times this gives radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The 2-D affine part of a matrix (a, b, c, d, tx, ty) with the rest identity.
Mat4 affineOf(const Mat4& m) {
    // Relies on a new Mat4 being the identity. Elements 0, 1 and 4, 5 are the x and y axes and 12,
    // 13 the translation; whatever the matrix does with z is dropped.
    Mat4 a;
    a.m[0] = m.m[0];
    a.m[1] = m.m[1];
    a.m[4] = m.m[4];
    a.m[5] = m.m[5];
    a.m[12] = m.m[12];
    a.m[13] = m.m[13];
    return a;
}

std::uint8_t modulate(std::uint8_t value, std::uint8_t parent) {
    // 255 is neutral and fractions are cut off: 200 under 255 stays 200, and 128 under 128 gives
    // 64.25, stored as 64.
    return static_cast<std::uint8_t>(static_cast<double>(value) * parent / 255.0);
}

}  // namespace

// ---------------------------------------------------------------- creation

Node::Node() {
    director_ = Director::instance();
    if (director_) {
        // The node keeps the director's services alive for its own lifetime so
        // that it can always detach itself from them when destroyed.
        actionManager_ = director_->getActionManager();
        scheduler_ = director_->getScheduler();
        eventDispatcher_ = director_->getEventDispatcher();
    }
    // Without a director all three pointers stay null, which is why the methods below test them
    // before use.
    if (actionManager_) actionManager_->retain();
    if (scheduler_) scheduler_->retain();
    if (eventDispatcher_) eventDispatcher_->retain();
}

Node* Node::create() {
    Node* node = new (std::nothrow) Node();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool Node::init() { return true; }

Node::~Node() {
    safeRelease(userObject_);

    // Children get no onExit or cleanup from here; they only lose their parent.
    for (Node* child : children_) {
        // A child may be retained elsewhere and outlive this node, and its parent pointer is not a
        // reference, so it must be cleared here.
        if (child) child->parent_ = nullptr;
    }

    componentContainer_.reset();

    // The services know this node by its address, so they have to drop it before the references to
    // them are given up; otherwise an action or timer could run on a destroyed node.
    if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
    if (scheduler_) scheduler_->unscheduleAllForTarget(this);
    safeRelease(actionManager_);
    safeRelease(scheduler_);

    if (eventDispatcher_) eventDispatcher_->removeListenersOfNode(this, false);
    safeRelease(eventDispatcher_);

    additionalTransform_.reset();
    programState_.reset();

    std::vector<Node*> children;
    // The list is emptied first, so code that runs while a child is being destroyed does not see
    // half-released entries.
    children.swap(children_);
    for (Node* child : children) {
        if (child) child->release();
    }
}

int Node::getAttachedNodeCount() { return gAttachedNodeCount; }

std::uint32_t Node::getGlobalOrderOfArrival() { return gGlobalOrderOfArrival; }

std::string Node::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Node | Tag = %d", tag_);
    return text;
}

// ---------------------------------------------------------------- z-order

void Node::setLocalZOrder(int z) {
    if (getLocalZOrder() == z) return;
    assignLocalZOrder(z);
    // Besides marking the parent's list unsorted, reorderChild gives this node a new order of
    // arrival, which places it after the siblings that already have the same z.
    if (parent_) parent_->reorderChild(this, z);
    if (eventDispatcher_) eventDispatcher_->markNodeDirty(this);
    Director::markSceneDirty();
}

// Stores the value and nothing more. addChildHelper and reorderChild use it because going through
// setLocalZOrder would call back into reorderChild.
void Node::assignLocalZOrder(int z) { localZOrder_ = z; }

int Node::getLocalZOrder() const { return localZOrder_; }

void Node::setGlobalZOrder(float z) {
    if (globalZOrder_ == z) return;
    globalZOrder_ = z;
    // The parent's list is not marked for sorting: sortChildren compares only the local z and the
    // order of arrival.
    if (eventDispatcher_) eventDispatcher_->markNodeDirty(this);
    Director::markSceneDirty();
}

float Node::getGlobalZOrder() const { return globalZOrder_; }

// ---------------------------------------------------------------- geometry

void Node::markTransformDirty() {
    // Each flag has its own reader: transformDirty_ makes localToParentMatrix rebuild the matrix,
    // inverseDirty_ does the same for the cached inverse, and transformUpdated_ tells the next
    // processParentFlags that this node and its subtree have moved.
    transformDirty_ = inverseDirty_ = transformUpdated_ = true;
    Director::markSceneDirty();
}

void Node::setScaleX(float s) {
    if (scaleX_ == s) return;
    scaleX_ = s;
    markTransformDirty();
}

float Node::getScaleX() const { return scaleX_; }

void Node::setScaleY(float s) {
    if (scaleY_ == s) return;
    scaleY_ = s;
    markTransformDirty();
}

float Node::getScaleY() const { return scaleY_; }

void Node::setScaleZ(float s) {
    if (scaleZ_ == s) return;
    scaleZ_ = s;
    markTransformDirty();
}

float Node::getScaleZ() const { return scaleZ_; }

void Node::setScale(float sx, float sy) {
    if (scaleX_ == sx && scaleY_ == sy) return;
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setScale(float s) {
    if (scaleX_ == s && scaleY_ == s && scaleZ_ == s) return;
    scaleX_ = scaleY_ = scaleZ_ = s;
    markTransformDirty();
}

float Node::getScale() const { return scaleX_; }

void Node::setPosition(float x, float y) {
    if (position_.x == x && position_.y == y) return;
    position_.x = x;
    position_.y = y;
    markTransformDirty();
    // A position in points takes over from a normalized one; with the flag left on, a later visit
    // could overwrite it with a fraction of the parent's size.
    usingNormalizedPosition_ = false;
}

void Node::setPosition(const Vec2& position) { setPosition(position.x, position.y); }

void Node::setPositionNormalized(const Vec2& position) {
    if (normalizedPosition_.equals(position)) return;
    // Only the fraction is stored here. processParentFlags turns it into points on a later visit,
    // so getPosition returns the old value until then. (0.5, 0.25) in an 800x600 parent becomes
    // (400, 150).
    normalizedPosition_ = position;
    usingNormalizedPosition_ = true;
    normalizedPositionDirty_ = true;
    markTransformDirty();
}

void Node::setNormalizedPosition(const Vec2& position) { setPositionNormalized(position); }

void Node::getPosition(float* x, float* y) const {
    if (x) *x = position_.x;
    if (y) *y = position_.y;
}

const Vec2& Node::getPosition() const { return position_; }

const Vec2& Node::getPositionNormalized() const { return normalizedPosition_; }

const Vec2& Node::getNormalizedPosition() const { return getPositionNormalized(); }

void Node::setPositionX(float x) { setPosition(x, position_.y); }

float Node::getPositionX() const { return position_.x; }

void Node::setPositionY(float y) { setPosition(position_.x, y); }

float Node::getPositionY() const { return position_.y; }

void Node::setPosition3D(const Vec3& position) {
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

Vec3 Node::getPosition3D() const { return {position_.x, position_.y, positionZ_}; }

void Node::setPositionZ(float z) {
    if (positionZ_ == z) return;
    positionZ_ = z;
    markTransformDirty();
}

float Node::getPositionZ() const { return positionZ_; }

void Node::setSkewX(float degrees) {
    if (skewX_ == degrees) return;
    skewX_ = degrees;
    markTransformDirty();
}

float Node::getSkewX() const { return skewX_; }

void Node::setSkewY(float degrees) {
    if (skewY_ == degrees) return;
    skewY_ = degrees;
    markTransformDirty();
}

float Node::getSkewY() const { return skewY_; }

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchorPoint_.equals(anchor)) return;
    anchorPoint_ = anchor;
    // Kept in points so that the matrix code need not multiply each time: anchor (0.5, 0.5) on a
    // 100x40 node is (50, 20). setContentSize has to redo this when the size changes.
    anchorPointInPoints_.set(contentSize_.width * anchor.x, contentSize_.height * anchor.y);
    markTransformDirty();
}

const Vec2& Node::getAnchorPoint() const { return anchorPoint_; }

const Vec2& Node::getAnchorInPoints() const { return anchorPointInPoints_; }

void Node::setContentSize(const Size& size) {
    if (contentSize_.equals(size)) return;
    contentSize_ = size;
    anchorPointInPoints_.set(size.width * anchorPoint_.x, size.height * anchorPoint_.y);
    markTransformDirty();
    // Travels down as FLAGS_CONTENT_SIZE_DIRTY on the next visit, so that children with normalized
    // positions work out their points again.
    contentSizeDirty_ = true;
}

const Size& Node::getContentSize() const { return contentSize_; }

void Node::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // A hidden node is skipped by visit and misses its ancestors' moves. Marking it on return
    // makes the next visit rebuild its model-view matrix and those of its children.
    if (visible_) markTransformDirty();
    Director::markSceneDirty();
}

bool Node::isVisible() const { return visible_; }

// ---------------------------------------------------------------- rotation

void Node::updateRotationQuat() {
    // A quaternion takes half angles. The z angle is negated, so positive degrees turn clockwise:
    // a rotation of 90 gives a half angle of -45 degrees, z about -0.707 and w about 0.707.
    float hx = rotationX_ / 2.f * kDegreesToRadians;
    float hy = rotationY_ / 2.f * kDegreesToRadians;
    // With two different z angles the quaternion carries no z turn at all; localToParentMatrix
    // adds both angles itself.
    float hz = rotationZX_ == rotationZY_ ? -(rotationZX_ / 2.f) * kDegreesToRadians : 0.f;
    float cx = std::cos(hx), sx = std::sin(hx);
    float cy = std::cos(hy), sy = std::sin(hy);
    float cz = std::cos(hz), sz = std::sin(hz);
    rotationQuat_.x = sx * cy * cz - cx * sy * sz;
    rotationQuat_.y = cx * sy * cz + sx * cy * sz;
    rotationQuat_.z = cx * cy * sz - sx * sy * cz;
    rotationQuat_.w = cx * cy * cz + sx * sy * sz;
}

void Node::updateRotation3D() {
    const Quaternion& q = rotationQuat_;
    float x = std::atan2(2.f * (q.w * q.x + q.y * q.z), 1.f - 2.f * (q.x * q.x + q.y * q.y));
    // Rounding can push the value slightly past 1, where asin would return NaN.
    float sinY = std::clamp(2.f * (q.w * q.y - q.z * q.x), -1.f, 1.f);
    float y = std::asin(sinY);
    float z = std::atan2(2.f * (q.w * q.z + q.x * q.y), 1.f - 2.f * (q.y * q.y + q.z * q.z));
    rotationX_ = x * kRadiansToDegrees;
    rotationY_ = y * kRadiansToDegrees;
    // The sign is turned back to match updateRotationQuat: z -0.707 and w 0.707 give -90 degrees
    // here and so a rotation of 90. Both z angles become equal, which ends any rotational skew.
    rotationZX_ = rotationZY_ = -z * kRadiansToDegrees;
}

void Node::setRotation(float degrees) {
    if (rotationZX_ == degrees && rotationZY_ == degrees) return;
    rotationZX_ = rotationZY_ = degrees;
    markTransformDirty();
    updateRotationQuat();
}

float Node::getRotation() const { return rotationZX_; }

void Node::setRotation3D(const Vec3& degrees) {
    if (rotationX_ == degrees.x && rotationY_ == degrees.y && rotationZX_ == degrees.z && rotationZY_ == degrees.z) {
        return;
    }
    rotationX_ = degrees.x;
    rotationY_ = degrees.y;
    rotationZX_ = rotationZY_ = degrees.z;
    markTransformDirty();
    updateRotationQuat();
}

Vec3 Node::getRotation3D() const { return {rotationX_, rotationY_, rotationZX_}; }

void Node::setRotationQuat(const Quaternion& q) {
    // The quaternion is stored as given, and the angles are derived from it only so that the
    // degree getters agree.
    rotationQuat_ = q;
    updateRotation3D();
    markTransformDirty();
}

Quaternion Node::getRotationQuat() const { return rotationQuat_; }

void Node::setSkewRotationX(float degrees) {
    if (rotationZX_ == degrees) return;
    rotationZX_ = degrees;
    markTransformDirty();
    // As soon as the two z angles differ, this takes the z turn out of the quaternion; once they
    // are equal again it goes back in.
    updateRotationQuat();
}

float Node::getSkewRotationX() const { return rotationZX_; }

void Node::setSkewRotationY(float degrees) {
    if (rotationZY_ == degrees) return;
    rotationZY_ = degrees;
    markTransformDirty();
    updateRotationQuat();
}

float Node::getSkewRotationY() const { return rotationZY_; }

void Node::setAnchorIgnoredForPosition(bool ignore) {
    if (ignore == ignoreAnchorPointForPosition_) return;
    ignoreAnchorPointForPosition_ = ignore;
    markTransformDirty();
}

bool Node::anchorIgnoredForPosition() const { return ignoreAnchorPointForPosition_; }

// ---------------------------------------------------------------- children

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    // The tag passed here is not applied, since setTag is false; the child keeps the tag it has.
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // The empty name is not applied either, so the child keeps its own name.
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) return;
    addChild(child, localZOrder, child->getName());
}

void Node::addChild(Node* child) {
    if (!child) return;
    addChild(child, child->getLocalZOrder(), child->getName());
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    if (!child) return;
    if (children_.empty() && children_.capacity() < 4) children_.reserve(4);

    transformUpdated_ = true;
    reorderChildDirty_ = true;
    Director::markSceneDirty();
    children_.push_back(child);
    // This reference belongs to the child list; detachChild, removeAllChildrenAndCleanup or the
    // destructor gives it back.
    child->retain();
    child->assignLocalZOrder(localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        // Copy first: name may be the child's own name, which setName replaces.
        std::string childName = name;
        child->setName(childName);
    }
    child->setParent(this);
    // Later arrivals get higher numbers, so among children of equal z the one added last is drawn
    // last.
    child->setOrderOfArrival(++gGlobalOrderOfArrival);

    // A child joining a running parent has missed the parent's onEnter and gets its own now. While
    // a transition is still going on, onEnterFinished is left to the parent's later call, which
    // passes it to the children.
    if (running_) {
        child->onEnter();
        if (transitionFinished_) child->onEnterFinished();
    }
    // Runs from the parent down, after setParent, so the new child takes on the parent's displayed
    // colour at once.
    if (cascadeColorEnabled_) refreshColorCascade();
    if (cascadeOpacityEnabled_) refreshOpacityCascade();
}

std::uint32_t Node::hashName(const std::string& name) {
    std::uint32_t hash = 2166136261u;
    // FNV-1a: xor in a byte, then multiply, wrapping at 32 bits. Reading the bytes as unsigned
    // keeps values above 127 from being sign-extended and changing the hash.
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

Node* Node::findChildByTag(int tag) const {
    for (Node* child : children_) {
        // Looks at direct children only; if several share the tag, the first in list order wins.
        if (child && child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::findChildByName(const std::string& name) const {
    std::uint32_t hash = hashName(name);
    for (Node* child : children_) {
        // The hash rules out most names cheaply; the string comparison is still needed because
        // different names can share a hash.
        if (child && child->hashOfName_ == hash && child->name_ == name) return child;
    }
    return nullptr;
}

namespace {

// Walks the levels of a child pattern below node. With anyDepth the first
// level may match a descendant at any depth. Returns true when the callback
// asked to stop.
bool enumerateMatching(const Node* node, const std::vector<std::regex>& levels, std::size_t level, bool anyDepth,
                       bool reportParent, const std::function<bool(Node*)>& callback) {
    // Indices: the callback may change the child lists.
    const std::vector<Node*>& children = node->getChildren();
    // The size is read again on each pass, so children that the callback appends are walked as
    // well.
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node* child = children[i];
        if (!child) continue;
        // The expression must match the whole name: "item" does not match "item1", but "item.*"
        // does.
        if (std::regex_match(child->getName(), levels[level])) {
            if (level + 1 == levels.size()) {
                // With reportParent the parent is reported once for each matching child, so one
                // node can reach the callback several times.
                Node* reported = reportParent ? child->getParent() : child;
                if (reported && callback(reported)) return true;
            } else if (enumerateMatching(child, levels, level + 1, false, reportParent, callback)) {
                return true;
            }
        }
        // Tries the same level again further down, whether or not this child matched. Once the
        // first level has matched, the call above passes false, so the remaining levels must
        // follow directly below one another.
        if (anyDepth && enumerateMatching(child, levels, level, true, reportParent, callback)) return true;
    }
    return false;
}

}  // namespace

void Node::forEachChildMatching(const std::string& pattern, const std::function<bool(Node*)>& callback) const {
    // An empty pattern or an empty callback ends the call quietly.
    if (pattern.empty() || !callback) return;

    std::string body = pattern;
    bool anyDepth = false;
    bool reportParent = false;
    if (body.compare(0, 2, "//") == 0) {
        anyDepth = true;
        body.erase(0, 2);
    }
    if (body.size() >= 3 && body.compare(body.size() - 3, 3, "/..") == 0) {
        reportParent = true;
        body.erase(body.size() - 3);
    }
    if (body.empty()) return;

    std::vector<std::regex> levels;
    try {
        std::size_t start = 0;
        while (true) {
            std::size_t slash = body.find('/', start);
            // The body is cut at slashes before the expressions are compiled, so an expression
            // cannot contain a slash itself. "menu/item.*" gives two levels.
            levels.emplace_back(body.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    } catch (const std::regex_error&) {
        // All levels are compiled before the walk starts, so a bad one anywhere in the pattern
        // means that the callback is not called at all.
        log("Node: invalid child pattern '%s'", pattern.c_str());
        return;
    }
    enumerateMatching(this, levels, 0, anyDepth, reportParent, callback);
}

std::vector<Node*>& Node::getChildren() { return children_; }

const std::vector<Node*>& Node::getChildren() const { return children_; }

std::size_t Node::childCount() const { return children_.size(); }

void Node::setParent(Node* parent) {
    if (parent == parent_) return;
    // A plain back pointer, not retained: the parent holds the reference to the child, and one in
    // each direction would keep both alive for good.
    parent_ = parent;
    markTransformDirty();
}

Node* Node::getParent() { return parent_; }

const Node* Node::getParent() const { return parent_; }

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
    // The parent releases its reference, which may be the last one, so a caller that goes on using
    // this node must hold a reference of its own.
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || children_.empty()) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    // A node that is not a direct child is ignored, not searched for deeper down.
    if (it == children_.end()) return;
    detachChild(child, static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::detachChild(Node* child, std::size_t index, bool cleanup) {
    if (running_) {
        // The child is still linked to its parent during these calls and during cleanup, so its
        // handlers can still reach the tree above it.
        child->onExitStarting();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    // The exit notifications may have changed the child list; find the child
    // again rather than trusting the index.
    if (index >= children_.size() || children_[index] != child) {
        auto it = std::find(children_.begin(), children_.end(), child);
        // A handler has already removed the child, and that removal released the list's reference;
        // a second release here would be one too many.
        if (it == children_.end()) return;
        index = static_cast<std::size_t>(it - children_.begin());
    }
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    Director::markSceneDirty();
    // Comes last because it may destroy the child.
    child->release();
}

void Node::removeChildTagged(int tag, bool cleanup) {
    if (Node* child = findChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildNamed(const std::string& name, bool cleanup) {
    if (Node* child = findChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenAndCleanup(true); }

void Node::removeAllChildrenAndCleanup(bool cleanup) {
    // The children stay in the list while they are being notified; the references are given back
    // only after the list has been emptied.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* child = children_[i];
        if (!child) continue;
        if (running_) {
            child->onExitStarting();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    std::vector<Node*> children;
    children.swap(children_);
    if (!children.empty()) Director::markSceneDirty();
    for (Node* child : children) {
        if (child) child->release();
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child) return;
    reorderChildDirty_ = true;
    Director::markSceneDirty();
    // The new number puts the child behind its equals: with A, B and C all at z 0, reordering A to
    // 0 gives B, C, A.
    child->setOrderOfArrival(++gGlobalOrderOfArrival);
    child->assignLocalZOrder(localZOrder);
}

void Node::sortChildren() {
    // Sorting waits for the next visit, so many additions or z changes in one frame cost a single
    // sort.
    if (!reorderChildDirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        // Lower z comes first and ties go by arrival: z 1 arrived 5th, z 0 arrived 7th and z 0
        // arrived 6th come out as 6th, 7th, 5th.
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    reorderChildDirty_ = false;
    if (eventDispatcher_) eventDispatcher_->markNodeDirty(this);
}

int Node::getTag() const { return tag_; }

void Node::setTag(int tag) { tag_ = tag; }

const std::string& Node::getName() const { return name_; }

void Node::setName(const std::string& name) {
    name_ = name;
    // Must change together with the name: findChildByName skips a child whose hash does not fit.
    hashOfName_ = hashName(name_);
}

void* Node::getUserData() { return userData_; }

const void* Node::getUserData() const { return userData_; }

// Only the pointer is kept; the node neither retains nor frees what it points to.
void Node::setUserData(void* data) { userData_ = data; }

Ref* Node::getUserObject() { return userObject_; }

const Ref* Node::getUserObject() const { return userObject_; }

void Node::setUserObject(Ref* object) {
    // Retaining first matters when the same object is set again: released first, it could be
    // destroyed before it is retained.
    if (object) object->retain();
    if (userObject_) userObject_->release();
    userObject_ = object;
}

bool Node::isRunning() const { return running_; }

// ---------------------------------------------------------------- lifecycle

void Node::onEnter() {
    if (!running_) ++gAttachedNodeCount;
    if (onEnterCallback_) onEnterCallback_();
    if (componentContainer_ && !componentContainer_->isEmpty()) componentContainer_->onEnter();
    transitionFinished_ = false;
    // The children enter while running_ is still false here. A child added meanwhile is therefore
    // not entered by addChildHelper but by this loop, which reads the size again on each pass.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->onEnter();
    // Starts what was added while the node was not running, such as actions that runAction handed
    // over with !running_.
    resume();
    running_ = true;
}

void Node::onEnterFinished() {
    if (onEnterTransitionFinishedCallback_) onEnterTransitionFinishedCallback_();
    // From here on, addChild also sends onEnterFinished to a child that joins this node.
    transitionFinished_ = true;
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->onEnterFinished();
}

void Node::onExitStarting() {
    if (onExitTransitionStartedCallback_) onExitTransitionStartedCallback_();
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->onExitStarting();
}

void Node::onExit() {
    if (running_) --gAttachedNodeCount;
    if (onExitCallback_) onExitCallback_();
    if (componentContainer_ && !componentContainer_->isEmpty()) componentContainer_->onExit();
    pause();
    // The node stops running before its children leave, the reverse of onEnter, where they enter
    // before it counts as running.
    running_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->onExit();
}

void Node::cleanup() {
    // Ends actions and timers for the whole subtree but leaves event listeners bound; those are
    // removed in the destructor.
    if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
    if (scheduler_) scheduler_->unscheduleAllForTarget(this);
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->cleanup();
}

void Node::resume() {
    if (scheduler_) scheduler_->resumeTarget(this);
    if (actionManager_) actionManager_->resumeTarget(this);
    if (eventDispatcher_) eventDispatcher_->resumeListenersOfNode(this, false);
}

void Node::pause() {
    if (scheduler_) scheduler_->pauseTarget(this);
    if (actionManager_) actionManager_->pauseTarget(this);
    if (eventDispatcher_) eventDispatcher_->pauseListenersOfNode(this, false);
}

void Node::update(float delta) {
    if (componentContainer_ && !componentContainer_->isEmpty()) componentContainer_->visit(delta);
}

void Node::updateTransform() {
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->updateTransform();
}

void Node::scheduleFrameUpdate() {
    if (!scheduler_) return;
    // The lambda holds a bare pointer, and passing this as the target is what lets cleanup and the
    // destructor cancel it.
    scheduler_->scheduleFrameUpdate([this](float delta) { update(delta); }, this, 0, !running_);
}

void Node::unscheduleFrameUpdate() {
    if (scheduler_) scheduler_->unscheduleFrameUpdate(this);
}

// ---------------------------------------------------------------- drawing

void Node::draw() {
    Renderer* renderer = director_ ? director_->getRenderer() : nullptr;
    draw(renderer, modelViewTransform_, FLAGS_TRANSFORM_DIRTY);
}

void Node::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, std::uint32_t /*flags*/) {}

void Node::visit() {
    if (!director_) return;
    // Starts a drawing pass from this node: the matrix on top of the director's stack stands in
    // for a parent, and the dirty flag forces the matrices below to be rebuilt.
    Mat4 parentTransform = director_->getMatrix(Director::MatrixStackType::ModelView);
    visit(director_->getRenderer(), parentTransform, FLAGS_TRANSFORM_DIRTY);
}

bool Node::isVisitableByVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    // With no camera visiting, everything is visitable. Otherwise the mask must share a bit with
    // the camera's flag: mask 5 meets flag 4 but not flag 2.
    return camera == nullptr || (cameraMask_ & camera->getCameraFlag()) != 0;
}

std::uint32_t Node::processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (usingNormalizedPosition_ && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || normalizedPositionDirty_)) {
        // A root has no parent size to be a fraction of; it keeps its position.
        if (parent_) {
            const Size& size = parent_->getContentSize();
            position_.set(normalizedPosition_.x * size.width, normalizedPosition_.y * size.height);
            markTransformDirty();
            // Cleared only once a parent has supplied a size, so a node without one still has its
            // fraction waiting when it is added to a parent.
            normalizedPositionDirty_ = false;
        }
    }

    // Returns before the dirty flags are cleared, so that a camera which does see this node still
    // finds them set.
    if (!isVisitableByVisitingCamera()) return parentFlags;

    std::uint32_t flags = parentFlags;
    if (transformUpdated_) flags |= FLAGS_TRANSFORM_DIRTY;
    if (contentSizeDirty_) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    // If nothing changed here or above, the matrix from the last visit still holds and the
    // multiplication is saved.
    if (flags & FLAGS_DIRTY_MASK) modelViewTransform_ = parentTransform * localToParentMatrix();
    transformUpdated_ = false;
    contentSizeDirty_ = false;
    // The result includes the parent's flags, so one moved ancestor makes its visited descendants
    // rebuild too.
    return flags;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    // Skips the whole subtree, not just this node's own drawing.
    if (!visible_) return;

    std::uint32_t flags = processParentFlags(parentTransform, parentFlags);

    if (director_) {
        director_->pushMatrix(Director::MatrixStackType::ModelView);
        director_->loadMatrix(Director::MatrixStackType::ModelView, modelViewTransform_);
    }

    bool drawable = isVisitableByVisitingCamera();
    if (!children_.empty()) {
        // The loops below depend on this order: the first one stops at the first child whose z is
        // not negative.
        sortChildren();
        std::size_t i = 0;
        for (; i < children_.size(); ++i) {
            Node* child = children_[i];
            // Negative z goes behind the node itself: children at -1, 0 and 2 give child -1, this
            // node, child 0, child 2.
            if (child && child->localZOrder_ < 0) {
                child->visit(renderer, modelViewTransform_, flags);
            } else {
                break;
            }
        }
        if (drawable) draw(renderer, modelViewTransform_, flags);
        // Runs even if the node is not drawable for this camera, since each child has a camera
        // mask of its own.
        for (; i < children_.size(); ++i) {
            if (children_[i]) children_[i]->visit(renderer, modelViewTransform_, flags);
        }
    } else if (drawable) {
        draw(renderer, modelViewTransform_, flags);
    }

    // Matches the push above; an override that leaves early without it would shift the matrix for
    // every node visited afterwards.
    if (director_) director_->popMatrix(Director::MatrixStackType::ModelView);
}

Scene* Node::getScene() const {
    // The search starts at the parent, so a node without one yields null even if it is a scene
    // itself.
    if (!parent_) return nullptr;
    const Node* root = parent_;
    while (root->parent_) root = root->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

Rect Node::getBoundingBox() const {
    // The box is in the parent's coordinates and leaves the node's children out.
    Mat4 t = affineOf(localToParentMatrix());
    const float w = contentSize_.width;
    const float h = contentSize_.height;
    const Vec3 corners[4] = {
        t.transformPoint(Vec3(0.f, 0.f, 0.f)),
        t.transformPoint(Vec3(w, 0.f, 0.f)),
        t.transformPoint(Vec3(0.f, h, 0.f)),
        t.transformPoint(Vec3(w, h, 0.f)),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    // A rotation can make any corner the outermost one, so all four are compared: a 100x40 node
    // turned by 90 degrees gives a box of 40x100.
    for (const Vec3& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// ---------------------------------------------------------------- services

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == eventDispatcher_) return;
    // Listeners are not carried over to the new dispatcher; whoever switches has to register them
    // again.
    if (eventDispatcher_) eventDispatcher_->removeListenersOfNode(this, false);
    if (dispatcher) dispatcher->retain();
    if (eventDispatcher_) eventDispatcher_->release();
    eventDispatcher_ = dispatcher;
}

EventDispatcher* Node::getEventDispatcher() const { return eventDispatcher_; }

void Node::setActionManager(ActionManager* manager) {
    if (manager == actionManager_) return;
    // Running actions are dropped, not moved to the new manager.
    if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
    if (manager) manager->retain();
    if (actionManager_) actionManager_->release();
    actionManager_ = manager;
}

ActionManager* Node::getActionManager() { return actionManager_; }

const ActionManager* Node::getActionManager() const { return actionManager_; }

Action* Node::runAction(Action* action) {
    if (!action || !actionManager_) return action;
    // A node that is not running passes true here, and the resume() in onEnter sets the action
    // going.
    actionManager_->addAction(action, this, !running_);
    return action;
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == scheduler_) return;
    // Timers stay behind as well: anything scheduled before the switch, the frame update included,
    // has to be scheduled again.
    if (scheduler_) scheduler_->unscheduleAllForTarget(this);
    if (scheduler) scheduler->retain();
    if (scheduler_) scheduler_->release();
    scheduler_ = scheduler;
}

Scheduler* Node::getScheduler() { return scheduler_; }

const Scheduler* Node::getScheduler() const { return scheduler_; }

// ---------------------------------------------------------------- transforms

const Mat4& Node::localToParentMatrix() const {
    if (transformDirty_) {
        float x = position_.x;
        float y = position_.y;
        float z = positionZ_;
        if (ignoreAnchorPointForPosition_) {
            // Adding the anchor here cancels its subtraction further down, so the origin of an
            // unscaled, unrotated node lands on the position. At (240, 160) with anchor points
            // (240, 160), x goes to 480 and back to 240.
            x += anchorPointInPoints_.x;
            y += anchorPointInPoints_.y;
        }

        Mat4 rotation = Mat4::createRotation(rotationQuat_);
        if (rotationZX_ != rotationZY_) {
            // Rotational skew: the X and Y axes turn by different angles.
            float ax = -(rotationZX_ * kDegreesToRadians);
            float ay = -(rotationZY_ * kDegreesToRadians);
            float cosX = std::cos(ax), sinX = std::sin(ax);
            float cosY = std::cos(ay), sinY = std::sin(ay);
            for (int j = 0; j < 3; ++j) {
                float m0 = rotation.m[4 * j];
                float m1 = rotation.m[4 * j + 1];
                // Both old values are read into m0 and m1 first, because the second line still
                // needs the value that this one overwrites.
                rotation.m[4 * j] = cosY * m0 - sinX * m1;
                rotation.m[4 * j + 1] = sinY * m0 + cosX * m1;
            }
        }
        transform_ = Mat4::createTranslation(x, y, z) * rotation;

        // Scales the columns in place, which equals multiplying by a scale matrix on the right:
        // the node is scaled along its own axes before it is rotated.
        if (scaleX_ != 1.f) {
            transform_.m[0] *= scaleX_;
            transform_.m[1] *= scaleX_;
            transform_.m[2] *= scaleX_;
        }
        if (scaleY_ != 1.f) {
            transform_.m[4] *= scaleY_;
            transform_.m[5] *= scaleY_;
            transform_.m[6] *= scaleY_;
        }
        if (scaleZ_ != 1.f) {
            transform_.m[8] *= scaleZ_;
            transform_.m[9] *= scaleZ_;
            transform_.m[10] *= scaleZ_;
        }

        if (skewX_ != 0.f || skewY_ != 0.f) {
            // Applied on the right after the scale, so points are skewed first, then scaled,
            // rotated and moved. Tangents grow without limit near 90 degrees.
            Mat4 skew;
            skew.m[1] = std::tan(skewY_ * kDegreesToRadians);
            skew.m[4] = std::tan(skewX_ * kDegreesToRadians);
            transform_ = transform_ * skew;
        }

        if (!anchorPointInPoints_.isZero()) {
            const float ax = anchorPointInPoints_.x;
            const float ay = anchorPointInPoints_.y;
            // Shifts the node so that its anchor lands on the position. At (100, 50), scaled by 2,
            // with anchor points (50, 20), the translation becomes 100 - 2*50 = 0 and 50 - 2*20 =
            // 10.
            transform_.m[12] -= transform_.m[0] * ax + transform_.m[4] * ay;
            transform_.m[13] -= transform_.m[1] * ax + transform_.m[5] * ay;
            transform_.m[14] -= transform_.m[2] * ax + transform_.m[6] * ay;
        }
    }

    if (additionalTransform_) {
        // Slot 1 keeps the node's own matrix and slot 0 the extra one. The product always starts
        // from slot 1, so repeated calls do not apply the extra transform twice.
        if (transformDirty_) additionalTransform_[1] = transform_;
        if (transformUpdated_) transform_ = additionalTransform_[1] * additionalTransform_[0];
    }
    transformDirty_ = false;
    additionalTransformDirty_ = false;
    return transform_;
}

Mat4 Node::localToParentMatrix(const Node* ancestor) const {
    Mat4 t = localToParentMatrix();
    // The ancestor's own matrix is left out, so the result is in its coordinates. With null, or a
    // node that is not on the chain, the walk goes on through the root.
    for (const Node* p = parent_; p != nullptr && p != ancestor; p = p->parent_) {
        // The parent's matrix goes on the left, because a point passes through the child's matrix
        // first.
        t = p->localToParentMatrix() * t;
    }
    return t;
}

Mat4 Node::localToParentAffine(const Node* ancestor) const { return affineOf(localToParentMatrix(ancestor)); }

Mat4 Node::localToParentAffine() const { return affineOf(localToParentMatrix()); }

void Node::setLocalToParentMatrix(const Mat4& transform) {
    // Position, scale and rotation fields keep their values, so the next setter that marks the
    // transform dirty rebuilds the matrix from them and this one is lost.
    transform_ = transform;
    transformDirty_ = false;
    transformUpdated_ = true;
    if (additionalTransform_) additionalTransform_[1] = transform;
    Director::markSceneDirty();
}

const Mat4& Node::parentToLocalMatrix() const {
    if (inverseDirty_) {
        inverse_ = localToParentMatrix().getInversed();
        inverseDirty_ = false;
    }
    return inverse_;
}

Mat4 Node::parentToLocalAffine() const { return affineOf(parentToLocalMatrix()); }

Mat4 Node::localToWorldMatrix() const { return localToParentMatrix(nullptr); }

Mat4 Node::localToWorldAffine() const { return localToParentAffine(nullptr); }

// Worked out afresh on each call: an ancestor can move without marking this node, so a cached
// result would go stale unnoticed.
Mat4 Node::worldToLocalMatrix() const { return localToWorldMatrix().getInversed(); }

Mat4 Node::worldToLocalAffine() const { return affineOf(worldToLocalMatrix()); }

void Node::setExtraTransform(const Mat4* transform) {
    if (transform) {
        if (!additionalTransform_) {
            additionalTransform_.reset(new Mat4[2]);
            // If transform_ is out of date at this point, transformDirty_ is still set and
            // localToParentMatrix refreshes this copy before using it.
            additionalTransform_[1] = transform_;
        }
        additionalTransform_[0] = *transform;
    } else if (additionalTransform_) {
        // Puts back the node's own matrix, free of the extra transform.
        transform_ = additionalTransform_[1];
        additionalTransform_.reset();
    }
    inverseDirty_ = additionalTransformDirty_ = transformUpdated_ = true;
    Director::markSceneDirty();
}

// ---------------------------------------------------------------- components

bool Node::addComponent(Component* component) {
    if (!componentContainer_) componentContainer_.reset(new ComponentContainer(this));
    if (!componentContainer_->add(component)) return false;
    // The components are driven by update(), which runs only once the node is scheduled for frame
    // updates.
    scheduleFrameUpdate();
    // The node's own onEnter has already passed, so the new component would otherwise miss it.
    if (running_) component->onEnter();
    return true;
}

bool Node::removeComponent(Component* component) {
    return componentContainer_ ? componentContainer_->remove(component) : false;
}

bool Node::removeComponent(const std::string& name) {
    return componentContainer_ ? componentContainer_->remove(name) : false;
}

void Node::removeAllComponents() {
    if (componentContainer_) componentContainer_->removeAll();
}

Component* Node::getComponent(const std::string& name) const {
    return componentContainer_ ? componentContainer_->get(name) : nullptr;
}

// ---------------------------------------------------------------- opacity and colour

std::uint8_t Node::getOpacity() const { return realOpacity_; }

std::uint8_t Node::getDisplayedOpacity() const { return displayedOpacity_; }

void Node::setOpacity(std::uint8_t opacity) {
    // The real value is what the caller asked for; the displayed one is that value dimmed by
    // cascading parents, and the refresh works it out.
    displayedOpacity_ = realOpacity_ = opacity;
    refreshOpacityCascade();
}

void Node::propagateOpacity(std::uint8_t parentOpacity) {
    // Always starts from the real opacity, so repeated passes do not dim the node further: real
    // 200 under a parent at 128 gives 100 each time.
    displayedOpacity_ = modulate(realOpacity_, parentOpacity);
    updateColor();
    Director::markSceneDirty();
    if (cascadeOpacityEnabled_) {
        for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->propagateOpacity(displayedOpacity_);
    }
}

bool Node::cascadesOpacity() const { return cascadeOpacityEnabled_; }

void Node::setOpacityCascade(bool enabled) {
    if (cascadeOpacityEnabled_ == enabled) return;
    cascadeOpacityEnabled_ = enabled;
    if (enabled) {
        refreshOpacityCascade();
    } else {
        stopOpacityCascade();
    }
}

void Node::refreshOpacityCascade() {
    std::uint8_t parentOpacity = 255;
    // The parent's displayed value already contains everything above it, so looking one level up
    // is enough.
    if (parent_ && parent_->cascadesOpacity()) parentOpacity = parent_->getDisplayedOpacity();
    propagateOpacity(parentOpacity);
}

void Node::stopOpacityCascade() {
    displayedOpacity_ = realOpacity_;
    Director::markSceneDirty();
    // 255 is neutral, so the children go back to their own opacity, and those that cascade pass
    // that on.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->propagateOpacity(255);
}

const Rgb8& Node::getColor() const { return realColor_; }

const Rgb8& Node::getDisplayedColor() const { return displayedColor_; }

void Node::setColor(const Rgb8& color) {
    displayedColor_ = realColor_ = color;
    refreshColorCascade();
}

void Node::propagateColor(const Rgb8& parentColor) {
    // Each channel is scaled separately from the real colour, so white leaves the node's colour as
    // it is and black turns it black.
    displayedColor_.r = modulate(realColor_.r, parentColor.r);
    displayedColor_.g = modulate(realColor_.g, parentColor.g);
    displayedColor_.b = modulate(realColor_.b, parentColor.b);
    updateColor();
    Director::markSceneDirty();
    if (cascadeColorEnabled_) {
        for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->propagateColor(displayedColor_);
    }
}

bool Node::cascadesColor() const { return cascadeColorEnabled_; }

void Node::setColorCascade(bool enabled) {
    if (cascadeColorEnabled_ == enabled) return;
    cascadeColorEnabled_ = enabled;
    if (enabled) {
        refreshColorCascade();
    } else {
        stopColorCascade();
    }
}

void Node::refreshColorCascade() {
    Rgb8 parentColor = Rgb8::WHITE;
    // A parent that does not cascade counts as white, whatever its own colour.
    if (parent_ && parent_->cascadesColor()) parentColor = parent_->getDisplayedColor();
    propagateColor(parentColor);
}

void Node::stopColorCascade() {
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->propagateColor(Rgb8::WHITE);
}

void Node::setOpacityTintsColor(bool /*tints*/) {}

bool Node::opacityTintsColor() const { return false; }

void Node::updateColor() {}

void Node::setCameraMask(std::uint16_t mask, bool applyChildren) {
    cameraMask_ = mask;
    Director::markSceneDirty();
    // Without applyChildren the children keep their masks, and a camera may then draw them but not
    // this node.
    if (applyChildren) {
        for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->setCameraMask(mask, true);
    }
}

void Node::setProgramState(backend::ProgramState* state) {
    programState_ = state;
    Director::markSceneDirty();
}

backend::ProgramState* Node::getProgramState() const { return programState_.get(); }

// ---------------------------------------------------------------- hit test

bool Node::hitTestScreenPoint(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                              Vec3* hit) {
    // An empty rectangle is never hit, so a node without a content size cannot be touched.
    if (!camera || rect.size.width <= 0.f || rect.size.height <= 0.f) return false;

    // The screen point becomes a ray: the same x and y at depth -1 and at depth 1, both taken into
    // the node's space.
    Vec3 nearPoint = camera->unproject(Vec3(point.x, point.y, -1.f));
    Vec3 farPoint = camera->unproject(Vec3(point.x, point.y, 1.f));
    nearPoint = worldToNode.transformPoint(nearPoint);
    farPoint = worldToNode.transformPoint(farPoint);
    Vec3 direction = farPoint - nearPoint;

    Vec3 e1(rect.origin.x, rect.origin.y, 0.f);
    Vec3 e2 = Vec3(rect.origin.x + rect.size.width, rect.origin.y, 0.f) - e1;
    Vec3 e3 = Vec3(rect.origin.x, rect.origin.y + rect.size.height, 0.f) - e1;
    Vec3 normal = e2.cross(e3);

    float dist = normal.dot(direction);
    // The ray runs parallel to the rectangle's plane, so there is no single crossing point, and
    // the division below would be by zero.
    if (dist == 0.f) return false;
    // For a 100x40 rectangle at the origin and a ray from (10, 10, 5) to (10, 10, -5), the normal
    // is (0, 0, 4000) and dist is -40000; t is -20000 / -40000 = 0.5 and p is (10, 10, 0).
    float t = (normal.dot(e1) - normal.dot(nearPoint)) / dist;
    Vec3 p = nearPoint + direction * t;
    // Written for any crossing of the plane, even outside the rectangle, so callers must go by the
    // return value; the early returns leave it untouched.
    if (hit) *hit = p;
    // The edges count as inside, so a touch on the border shared by two neighbours hits both.
    return p.x >= rect.origin.x && p.x <= rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
           p.y <= rect.origin.y + rect.size.height;
}

}  // namespace engine
