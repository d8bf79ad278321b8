#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/renderer/backend/ProgramState.h"

namespace engine {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

// A node of the scene graph. A parent holds one reference on each child; the
// parent link is weak. Scheduler, action manager and event dispatcher are the
// director's instances, retained for the node's lifetime, so the node's timers,
// actions and listeners can be detached from the right service on destruction.
// Every change to what the node draws (transform, visibility, colour and
// opacity, z-order, children, program) marks the director's scene dirty; a
// subclass does the same for state of its own that its draw reads. Main
// thread only.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Flags passed down through visit.
    static constexpr std::uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static constexpr std::uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static constexpr std::uint32_t FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY;

    static Node* create();

    // Process-wide count of nodes between onEnter and onExit.
    static int getAttachedNodeCount();
    // Process-wide order-of-arrival counter; the next child added gets this plus one.
    static std::uint32_t getGlobalOrderOfArrival();

    // --- virtual operations, in slot order ---
    ~Node() override;
    virtual std::string getDescription() const;

    virtual void setLocalZOrder(int z);
    virtual void assignLocalZOrder(int z);
    virtual int getLocalZOrder() const;
    virtual void setGlobalZOrder(float z);
    virtual float getGlobalZOrder() const;

    virtual void setScaleX(float s);
    virtual float getScaleX() const;
    virtual void setScaleY(float s);
    virtual float getScaleY() const;
    virtual void setScaleZ(float s);
    virtual float getScaleZ() const;
    virtual void setScale(float sx, float sy);
    virtual void setScale(float s);
    virtual float getScale() const;

    virtual void setPosition(float x, float y);
    virtual void setPosition(const Vec2& position);
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position);
    virtual void getPosition(float* x, float* y) const;
    virtual const Vec2& getPosition() const;
    virtual const Vec2& getPositionNormalized() const;
    virtual const Vec2& getNormalizedPosition() const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const;
    virtual void setPositionZ(float z);
    virtual float getPositionZ() const;

    virtual void setSkewX(float degrees);
    virtual float getSkewX() const;
    virtual void setSkewY(float degrees);
    virtual float getSkewY() const;

    virtual void setAnchorPoint(const Vec2& anchor);
    virtual const Vec2& getAnchorPoint() const;
    virtual const Vec2& getAnchorInPoints() const;

    virtual void setContentSize(const Size& size);
    virtual const Size& getContentSize() const;

    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    virtual void setRotation(float degrees);
    virtual float getRotation() const;
    virtual void setRotation3D(const Vec3& degrees);
    virtual Vec3 getRotation3D() const;
    virtual void setRotationQuat(const Quaternion& q);
    virtual Quaternion getRotationQuat() const;
    virtual void setSkewRotationX(float degrees);
    virtual float getSkewRotationX() const;
    virtual void setSkewRotationY(float degrees);
    virtual float getSkewRotationY() const;

    virtual void setAnchorIgnoredForPosition(bool ignore);
    virtual bool anchorIgnoredForPosition() const;

    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child);

    virtual Node* findChildByTag(int tag) const;
    virtual Node* findChildByName(const std::string& name) const;
    // Pattern syntax: levels separated by '/', each a regular expression matched
    // against whole child names; a leading "//" searches the whole subtree, a
    // trailing "/.." starts from the parent of each match. The callback returns
    // true to stop the search.
    virtual void forEachChildMatching(const std::string& pattern, const std::function<bool(Node*)>& callback) const;

    virtual std::vector<Node*>& getChildren();
    virtual const std::vector<Node*>& getChildren() const;
    virtual std::size_t childCount() const;

    virtual void setParent(Node* parent);
    virtual Node* getParent();
    virtual const Node* getParent() const;

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildTagged(int tag, bool cleanup = true);
    virtual void removeChildNamed(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenAndCleanup(bool cleanup);

    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortChildren();

    virtual int getTag() const;
    virtual void setTag(int tag);
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);

    virtual void* getUserData();
    virtual const void* getUserData() const;
    virtual void setUserData(void* data);
    virtual Ref* getUserObject();
    virtual const Ref* getUserObject() const;
    virtual void setUserObject(Ref* object);

    virtual bool isRunning() const;

    virtual void onEnter();
    virtual void onEnterFinished();
    virtual void onExit();
    virtual void onExitStarting();
    virtual void cleanup();

    virtual void draw();
    virtual void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags);
    virtual void visit();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);

    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;

    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const;
    virtual void setActionManager(ActionManager* manager);
    virtual ActionManager* getActionManager();
    virtual const ActionManager* getActionManager() const;
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler();
    virtual const Scheduler* getScheduler() const;

    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    // Node-to-ancestor transform; none (nullptr) means up to the root.
    virtual Mat4 localToParentMatrix(const Node* ancestor) const;
    // The cached node-to-parent transform, rebuilt when dirty.
    virtual const Mat4& localToParentMatrix() const;
    virtual Mat4 localToParentAffine(const Node* ancestor) const;
    virtual Mat4 localToParentAffine() const;
    virtual void setLocalToParentMatrix(const Mat4& transform);
    virtual const Mat4& parentToLocalMatrix() const;
    virtual Mat4 parentToLocalAffine() const;
    virtual Mat4 localToWorldMatrix() const;
    virtual Mat4 localToWorldAffine() const;
    virtual Mat4 worldToLocalMatrix() const;
    virtual Mat4 worldToLocalAffine() const;

    virtual bool addComponent(Component* component);
    virtual bool removeComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual void removeAllComponents();

    virtual std::uint8_t getOpacity() const;
    virtual std::uint8_t getDisplayedOpacity() const;
    virtual void setOpacity(std::uint8_t opacity);
    virtual void propagateOpacity(std::uint8_t parentOpacity);
    virtual bool cascadesOpacity() const;
    virtual void setOpacityCascade(bool enabled);

    virtual const Rgb8& getColor() const;
    virtual const Rgb8& getDisplayedColor() const;
    virtual void setColor(const Rgb8& color);
    virtual void propagateColor(const Rgb8& parentColor);
    virtual bool cascadesColor() const;
    virtual void setColorCascade(bool enabled);

    virtual void setOpacityTintsColor(bool tints);
    virtual bool opacityTintsColor() const;

    virtual void setCameraMask(std::uint16_t mask, bool applyChildren = true);
    virtual void setProgramState(backend::ProgramState* state);
    virtual backend::ProgramState* getProgramState() const;

    virtual bool init();

    virtual void refreshOpacityCascade();
    virtual void stopOpacityCascade();
    virtual void refreshColorCascade();
    virtual void stopColorCascade();
    virtual void updateColor();

    // --- non-virtual operations ---
    std::uint16_t getCameraMask() const { return cameraMask_; }
    std::uint32_t getOrderOfArrival() const { return orderOfArrival_; }
    void setOrderOfArrival(std::uint32_t order) { orderOfArrival_ = order; }
    const Mat4& getModelViewTransform() const { return modelViewTransform_; }
    bool isTransitionFinished() const { return transitionFinished_; }
    Component* getComponent(const std::string& name) const;

    // With a matrix: applies it after the node-to-parent transform until reset;
    // with none: restores the transform saved when the first matrix was set.
    void setExtraTransform(const Mat4* transform);

    void scheduleFrameUpdate();
    void unscheduleFrameUpdate();

    void setOnEnterCallback(std::function<void()> callback) { onEnterCallback_ = std::move(callback); }
    void setOnExitCallback(std::function<void()> callback) { onExitCallback_ = std::move(callback); }
    void setOnEnterTransitionFinishedCallback(std::function<void()> callback) {
        onEnterTransitionFinishedCallback_ = std::move(callback);
    }
    void setOnExitTransitionStartedCallback(std::function<void()> callback) {
        onExitTransitionStartedCallback_ = std::move(callback);
    }

    // Casts a ray from a window point (y upwards, design units) through the
    // camera and intersects it with the z = 0 plane of the node described by
    // worldToNode; true when the intersection lies in rect (edges included).
    static bool hitTestScreenPoint(const Vec2& point, const Camera* camera, const Mat4& worldToNode,
                                   const Rect& rect, Vec3* hit);

    // FNV-1a over the bytes of the name, as stored with each name.
    static std::uint32_t hashName(const std::string& name);

protected:
    Node();

    // Whether the visiting camera (if any) draws this node.
    bool isVisitableByVisitingCamera() const;
    std::uint32_t processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags);
    void markTransformDirty();

    float rotationX_ = 0.f;
    float rotationY_ = 0.f;
    float rotationZX_ = 0.f;
    float rotationZY_ = 0.f;
    Quaternion rotationQuat_;
    float scaleX_ = 1.f;
    float scaleY_ = 1.f;
    float scaleZ_ = 1.f;
    Vec2 position_;
    float positionZ_ = 0.f;
    Vec2 normalizedPosition_;
    bool usingNormalizedPosition_ = false;
    bool normalizedPositionDirty_ = false;
    float skewX_ = 0.f;
    float skewY_ = 0.f;
    Vec2 anchorPointInPoints_;
    Vec2 anchorPoint_;
    Size contentSize_;
    bool contentSizeDirty_ = true;

    Mat4 modelViewTransform_;
    mutable Mat4 transform_;
    mutable bool transformDirty_ = true;
    mutable Mat4 inverse_;
    mutable bool inverseDirty_ = true;
    // [0]: the extra matrix; [1]: the transform computed before it was applied.
    mutable std::unique_ptr<Mat4[]> additionalTransform_;
    mutable bool additionalTransformDirty_ = false;
    bool transformUpdated_ = true;

    std::uint32_t orderOfArrival_ = 0;
    int localZOrder_ = 0;
    float globalZOrder_ = 0.f;

    std::vector<Node*> children_;
    Node* parent_ = nullptr;
    Director* director_ = nullptr;
    int tag_ = INVALID_TAG;
    std::string name_;
    std::uint32_t hashOfName_ = 0;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;

    Scheduler* scheduler_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;

    bool running_ = false;
    bool visible_ = true;
    bool ignoreAnchorPointForPosition_ = false;
    bool reorderChildDirty_ = false;
    bool transitionFinished_ = false;

    std::unique_ptr<ComponentContainer> componentContainer_;

    std::uint8_t displayedOpacity_ = 255;
    std::uint8_t realOpacity_ = 255;
    Rgb8 displayedColor_{255, 255, 255};
    Rgb8 realColor_{255, 255, 255};
    bool cascadeColorEnabled_ = false;
    bool cascadeOpacityEnabled_ = false;

    std::uint16_t cameraMask_ = 1;

    std::function<void()> onEnterCallback_;
    std::function<void()> onExitCallback_;
    std::function<void()> onEnterTransitionFinishedCallback_;
    std::function<void()> onExitTransitionStartedCallback_;

    RefPtr<backend::ProgramState> programState_;

private:
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, std::size_t index, bool cleanup);
    void updateRotationQuat();
    void updateRotation3D();
};

}  // namespace engine
