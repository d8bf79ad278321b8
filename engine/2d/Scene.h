#pragma once

#include <cstdint>
#include <vector>

#include "engine/2d/Node.h"

namespace engine {

class Camera;
class EventListenerCustom;

// The root of a node tree that the director runs. A scene owns its default
// camera as its first child and keeps a plain list of the cameras registered
// with it (cameras register themselves on enter). It listens for the
// director's projection changes to re-initialise the default camera.
class Scene : public Node {
public:
    static Scene* create();

    ~Scene() override;
    std::string getDescription() const override;
    // Removes every child except the default camera, which is added back.
    void removeAllChildren() override;
    bool init() override;

    // Draws the tree once per visible registered camera, in render order.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);

    Camera* getDefaultCamera() const { return defaultCamera_; }
    // Sorted by render order first when the order is dirty.
    const std::vector<Camera*>& getCameras();
    void setCameraOrderDirty() { cameraOrderDirty_ = true; }

protected:
    Scene();

private:
    friend class Camera;
    void onProjectionChanged();

    std::vector<Camera*> cameras_;
    Camera* defaultCamera_ = nullptr;
    bool cameraOrderDirty_ = true;
    EventListenerCustom* projectionListener_ = nullptr;
};

}  // namespace engine
