#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Node.h"

namespace engine {

// A node with a second child list that only its owner manages: the
// pictures and title of a widget live there, out of reach of the ordinary
// child operations (finding, removing and reordering children never sees
// them). Protected children are retained, follow this node's running
// state, colour and opacity (always, cascading or not) and are drawn
// interleaved with the ordinary children by local z-order: negative-z
// ordinary children, negative-z protected children, the node itself, the
// other protected children, the other ordinary children.
class ProtectedNode : public Node {
public:
    static ProtectedNode* create();

    ~ProtectedNode() override;

    void addProtectedChild(Node* child);
    void addProtectedChild(Node* child, int localZOrder);
    void addProtectedChild(Node* child, int localZOrder, int tag);
    Node* findProtectedChildByTag(int tag) const;
    void removeProtectedChild(Node* child, bool cleanup = true);
    void removeProtectedChildTagged(int tag, bool cleanup = true);
    void removeAllProtectedChildren();
    void removeAllProtectedChildrenAndCleanup(bool cleanup);
    void reorderProtectedChild(Node* child, int localZOrder);
    // By local z-order, then order of arrival; only when a change asked for it.
    void sortProtectedChildren();
    const std::vector<Node*>& getProtectedChildren() const { return protectedChildren_; }

    void onEnter() override;
    void onEnterFinished() override;
    void onExit() override;
    void onExitStarting() override;
    void cleanup() override;
    void setGlobalZOrder(float z) override;
    void setCameraMask(std::uint16_t mask, bool applyChildren = true) override;
    void propagateOpacity(std::uint8_t parentOpacity) override;
    void propagateColor(const Rgb8& parentColor) override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

protected:
    ProtectedNode();

    std::vector<Node*> protectedChildren_;
    bool protectedReorderDirty_ = false;
};

}  // namespace engine
