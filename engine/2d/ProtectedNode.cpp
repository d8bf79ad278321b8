/*
 * Gives a node a second, separate list of children that the ordinary child list does not contain.
 * The list holds one reference to each entry, taken on adding and given back on removal or
 * destruction. Lifecycle, colour, opacity, camera and global order calls run the base version
 * first and are then forwarded to this list. Drawing sorts both lists and places the protected
 * children directly around the node's own drawing.
 */
#include "engine/2d/ProtectedNode.h"

#include <algorithm>
#include <new>

#include "engine/2d/Director.h"

namespace engine {

ProtectedNode* ProtectedNode::create() {
    ProtectedNode* node = new (std::nothrow) ProtectedNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ProtectedNode::ProtectedNode() = default;

ProtectedNode::~ProtectedNode() {
    // As with ordinary children: they only lose their parent.
    std::vector<Node*> children;
    children.swap(protectedChildren_);
    // Parents are cleared before any release, so a child kept alive by another reference does not
    // point back at this destroyed node.
    for (Node* child : children) child->setParent(nullptr);
    for (Node* child : children) child->release();
}

void ProtectedNode::addProtectedChild(Node* child) {
    if (child) addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
    if (child) addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
    if (child == nullptr) return;
    if (protectedChildren_.empty() && protectedChildren_.capacity() < 4) protectedChildren_.reserve(4);

    protectedReorderDirty_ = true;
    protectedChildren_.push_back(child);
    child->retain();
    child->assignLocalZOrder(localZOrder);
    child->setTag(tag);
    // The child's own global order is overwritten with this node's, matching what setGlobalZOrder
    // later does for the whole list.
    child->setGlobalZOrder(globalZOrder_);
    child->setParent(this);
    // The node's reorder gives the child the next global order of arrival
    // (it also marks the ordinary children for a sort, which is harmless).
    Node::reorderChild(child, localZOrder);

    // A child joining a running node has missed onEnter and gets it now. onEnterFinished follows
    // only if this node's transition is over; otherwise the child receives it with the rest of the
    // list.
    if (running_) {
        child->onEnter();
        if (transitionFinished_) child->onEnterFinished();
    }
    if (cascadeColorEnabled_) refreshColorCascade();
    if (cascadeOpacityEnabled_) refreshOpacityCascade();
}

Node* ProtectedNode::findProtectedChildByTag(int tag) const {
    for (Node* child : protectedChildren_) {
        if (child->getTag() == tag) return child;
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    if (child == nullptr) return;
    auto it = std::find(protectedChildren_.begin(), protectedChildren_.end(), child);
    if (it == protectedChildren_.end()) return;
    if (running_) {
        child->onExitStarting();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    // The exit notifications may have changed the list.
    it = std::find(protectedChildren_.begin(), protectedChildren_.end(), child);
    // If the child is gone, whoever removed it has already given back the list's reference, and
    // releasing again would be one too many.
    if (it == protectedChildren_.end()) return;
    protectedChildren_.erase(it);
    child->release();
}

void ProtectedNode::removeProtectedChildTagged(int tag, bool cleanup) {
    if (Node* child = findProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() {
    removeAllProtectedChildrenAndCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenAndCleanup(bool cleanup) {
    std::vector<Node*> children;
    // Emptying the member first means that callbacks run below see no protected children and
    // cannot disturb this loop. The local list still carries the references, which are released
    // only after every child has been notified.
    children.swap(protectedChildren_);
    for (Node* child : children) {
        if (running_) {
            child->onExitStarting();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    for (Node* child : children) child->release();
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
    if (child == nullptr) return;
    protectedReorderDirty_ = true;
    Node::reorderChild(child, localZOrder);
}

void ProtectedNode::sortProtectedChildren() {
    // Adding and reordering set the flag; removal need not, because erasing keeps the remaining
    // order.
    if (!protectedReorderDirty_) return;
    // Lower local order comes first, and ties go to the earlier arrival. Children with (order,
    // arrival) of (0, 5), (-1, 9) and (0, 3) end up as (-1, 9), (0, 3), (0, 5).
    std::stable_sort(protectedChildren_.begin(), protectedChildren_.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    protectedReorderDirty_ = false;
}

void ProtectedNode::onEnter() {
    Node::onEnter();
    // Indexed rather than iterator-based, with the size read again on each pass, because a
    // callback may add or remove protected children and reallocate the vector.
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) protectedChildren_[i]->onEnter();
}

void ProtectedNode::onEnterFinished() {
    Node::onEnterFinished();
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) protectedChildren_[i]->onEnterFinished();
}

void ProtectedNode::onExit() {
    Node::onExit();
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) protectedChildren_[i]->onExit();
}

void ProtectedNode::onExitStarting() {
    Node::onExitStarting();
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) protectedChildren_[i]->onExitStarting();
}

void ProtectedNode::cleanup() {
    Node::cleanup();
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) protectedChildren_[i]->cleanup();
}

void ProtectedNode::setGlobalZOrder(float z) {
    Node::setGlobalZOrder(z);
    for (Node* child : protectedChildren_) child->setGlobalZOrder(z);
}

void ProtectedNode::setCameraMask(std::uint16_t mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (!applyChildren) return;
    for (Node* child : protectedChildren_) child->setCameraMask(mask, true);
}

// Protected children follow this node's opacity and colour whether it
// cascades them to its ordinary children or not.
void ProtectedNode::propagateOpacity(std::uint8_t parentOpacity) {
    // Must come first: the children are handed this node's displayed opacity, not the
    // parentOpacity argument.
    Node::propagateOpacity(parentOpacity);
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) {
        protectedChildren_[i]->propagateOpacity(displayedOpacity_);
    }
}

void ProtectedNode::propagateColor(const Rgb8& parentColor) {
    Node::propagateColor(parentColor);
    for (std::size_t i = 0; i < protectedChildren_.size(); ++i) {
        protectedChildren_[i]->propagateColor(displayedColor_);
    }
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!visible_) return;

    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (director_) {
        director_->pushMatrix(Director::MatrixStackType::ModelView);
        director_->loadMatrix(Director::MatrixStackType::ModelView, modelViewTransform_);
    }

    // Both lists must be in order before the loops below, which stop at the first child whose
    // local order is not negative and resume from there after the node's own drawing.
    sortChildren();
    sortProtectedChildren();
    std::size_t i = 0;
    for (; i < children_.size() && children_[i]->getLocalZOrder() < 0; ++i) {
        children_[i]->visit(renderer, modelViewTransform_, flags);
    }
    std::size_t j = 0;
    // Ordinary children with orders -1 and 2 and protected ones with -3 and 0 are visited as
    // ordinary -1, protected -3, this node, protected 0, ordinary 2. The order values are thus
    // compared only within each list.
    for (; j < protectedChildren_.size() && protectedChildren_[j]->getLocalZOrder() < 0; ++j) {
        protectedChildren_[j]->visit(renderer, modelViewTransform_, flags);
    }
    // The camera test covers only this node's own drawing; the children are visited either way.
    if (isVisitableByVisitingCamera()) draw(renderer, modelViewTransform_, flags);
    for (; j < protectedChildren_.size(); ++j)
        protectedChildren_[j]->visit(renderer, modelViewTransform_, flags);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, modelViewTransform_, flags);

    // Balances the push above; the early return for an invisible node happens before anything is
    // pushed.
    if (director_) director_->popMatrix(Director::MatrixStackType::ModelView);
}

}  // namespace engine
