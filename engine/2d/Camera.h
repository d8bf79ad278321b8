#pragma once

#include <cstdint>

#include "engine/2d/Node.h"
#include "engine/renderer/RenderCamera.h"

namespace engine {

class Scene;

// A camera node. The scene renders its tree once per registered, visible
// camera; the camera whose pass is running is the process-wide visiting
// camera, which nodes (camera masks) and hit tests read. A camera registers
// with its scene in onEnter and unregisters in onExit; the scene does not
// retain it.
class Camera : public Node, public RenderCamera {
public:
    enum class Type : int { Perspective = 1, Orthographic = 2 };

    // Creates the camera a scene uses by default, initialised from the
    // director's window size and projection mode.
    static Camera* createDefault();
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    // The camera whose pass is being rendered or dispatched to; none outside.
    static const Camera* getVisitingCamera();
    static void setVisitingCamera(const Camera* camera);

    ~Camera() override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    using Node::visit;

    // Orients the camera to look at target with the given up direction.
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.f, 1.f, 0.f));

    // Re-reads the director's window size and projection mode; any mode other
    // than 2-D and 3-D leaves the camera unchanged.
    bool initDefault();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    Type getType() const { return type_; }
    std::uint16_t getCameraFlag() const { return cameraFlag_; }
    void setCameraFlag(std::uint16_t flag) { cameraFlag_ = flag; }
    std::int8_t getDepth() const { return depth_; }
    void setDepth(std::int8_t depth);
    // 127 * 256 + depth: the key the scene sorts its cameras by.
    int getRenderOrder() const;

    float getFieldOfView() const { return fieldOfView_; }
    float getAspectRatio() const { return aspectRatio_; }
    float getNearPlane() const { return nearPlane_; }
    float getFarPlane() const { return farPlane_; }
    float getZoomX() const { return zoomX_; }
    float getZoomY() const { return zoomY_; }

    const Mat4& getProjectionMatrix() const { return projection_; }
    void setProjectionMatrix(const Mat4& projection);
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    bool isViewProjectionUpdated() const { return viewProjectionUpdated_; }

    // Window point (y up, design units) plus depth in [0, 1] to world space.
    Vec3 unproject(const Vec3& screenPoint) const;

    // What the renderer asks of the visiting camera.
    float depthInView(const Mat4& transform) const override;
    const Mat4& viewProjection() const override;
    bool isRunningSceneDefault() const override;
    Rect visibleRect() const override;
    Size windowSizeInPoints() const override;

    // Starts this camera's pass: marks whether its view changed and sets the
    // renderer's viewport to the default viewport of the window.
    void apply();
    // Clears the background through the clear brush; there is no brush yet,
    // so this does nothing.
    void clearBackground();

    Scene* getRegisteredScene() const { return scene_; }

protected:
    Camera();

private:
    friend class Scene;
    void setScene(Scene* scene);

    Mat4 projection_;
    mutable Mat4 view_;
    mutable Mat4 viewInv_;
    mutable Mat4 viewProjection_;
    mutable bool viewProjectionDirty_ = true;
    bool viewProjectionUpdated_ = false;
    Type type_ = Type::Orthographic;
    float fieldOfView_ = 0.f;
    float aspectRatio_ = 0.f;
    float nearPlane_ = 0.f;
    float farPlane_ = 0.f;
    float zoomX_ = 0.f;
    float zoomY_ = 0.f;
    std::uint16_t cameraFlag_ = 1;
    std::int8_t depth_ = -1;
    Scene* scene_ = nullptr;
};

}  // namespace engine
