/*
 * Turns a node's transform into view and projection matrices and keeps the camera listed with its
 * scene. The view is the inverse of the node's world matrix, rebuilt on request when that matrix
 * differs from the cached one. One dirty flag covers both inputs of the combined matrix, so
 * changes to either the projection or the view set it. Entering the tree registers the camera,
 * while exit and destruction both unregister it through setScene.
 */
#include "engine/2d/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/2d/Director.h"
#include "engine/2d/Scene.h"
#include "engine/base/Size.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

// The camera of the pass being rendered or dispatched; a plain global because
// the tree is main-thread only.
const Camera* gVisitingCamera = nullptr;

// Rotation with the given orthonormal axes as columns.
Quaternion quaternionFromAxes(const Vec3& x, const Vec3& y, const Vec3& z) {
    // m[row][col] with columns x, y, z.
    const float m00 = x.x, m01 = y.x, m02 = z.x;
    const float m10 = x.y, m11 = y.y, m12 = z.y;
    const float m20 = x.z, m21 = y.z, m22 = z.z;
    // For a rotation the trace equals 4w² - 1, so a positive trace means w is large enough to
    // divide by. Otherwise the largest diagonal element picks the component to take from the
    // square root, which keeps the divisor away from zero. Identity has trace 3, so s is 0.5 / 2 =
    // 0.25 and w is 0.25 / 0.25 = 1.
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.f) {
        float s = 0.5f / std::sqrt(trace + 1.f);
        q.w = 0.25f / s;
        q.x = (m21 - m12) * s;
        q.y = (m02 - m20) * s;
        q.z = (m10 - m01) * s;
    } else if (m00 > m11 && m00 > m22) {
        // A half turn about x has the diagonal 1, -1, -1: s is 2 * sqrt(4) = 4, giving x = 1 and w
        // = 0.
        float s = 2.f * std::sqrt(1.f + m00 - m11 - m22);
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        float s = 2.f * std::sqrt(1.f + m11 - m00 - m22);
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = 2.f * std::sqrt(1.f + m22 - m00 - m11);
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q;
}

// Shared end of the create functions: a camera that initialised goes to the autorelease pool, and
// one that failed is deleted and becomes null.
template <class T>
T* autoreleased(T* object, bool ok) {
    if (object && ok) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

}  // namespace

const Camera* Camera::getVisitingCamera() {
    return gVisitingCamera;
}

void Camera::setVisitingCamera(const Camera* camera) {
    gVisitingCamera = camera;
    RenderCamera::setVisiting(camera);
}

float Camera::depthInView(const Mat4& transform) const {
    const Mat4 viewTransform = getViewMatrix() * transform;
    // The camera looks along its negative z axis, so the sign is flipped to make depth grow with
    // distance in front of it. A node 100 units ahead has view z -100 and depth 100.
    return -viewTransform.m[14];
}

const Mat4& Camera::viewProjection() const {
    return getViewProjectionMatrix();
}

bool Camera::isRunningSceneDefault() const {
    Director* director = Director::instance();
    Scene* running = director->getRunningScene();
    return running != nullptr && running->getDefaultCamera() == this;
}

Rect Camera::visibleRect() const {
    Director* director = Director::instance();
    return Rect(director->getVisibleOrigin(), director->getVisibleSize());
}

Size Camera::windowSizeInPoints() const {
    return Director::instance()->getWindowSize();
}

Camera::Camera() = default;

Camera::~Camera() {
    // A scene unregisters its cameras when it goes first; this covers the
    // camera going first.
    setScene(nullptr);
    // Nodes read this pointer during a pass, so it must not outlive the camera.
    if (gVisitingCamera == this) gVisitingCamera = nullptr;
}

Camera* Camera::createDefault() {
    Camera* camera = new (std::nothrow) Camera();
    return autoreleased(camera, camera && camera->init() && camera->initDefault());
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    Camera* camera = new (std::nothrow) Camera();
    return autoreleased(camera, camera && camera->init() &&
                                    camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane));
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
    Camera* camera = new (std::nothrow) Camera();
    return autoreleased(
        camera, camera && camera->init() && camera->initOrthographic(zoomX, zoomY, nearPlane, farPlane));
}

bool Camera::initDefault() {
    Director* director = Director::instance();
    const Size size = director->getWindowSize();
    const float w = size.width;
    const float h = size.height;
    switch (director->getProjection()) {
        case Director::Projection::TwoD:
            // The visible area runs from 0 to the window size rather than being centred, so a
            // camera at the origin shows world (0, 0) in the lower left corner.
            initOrthographic(w, h, -1024.f, 1024.f);
            setPosition3D(Vec3(0.f, 0.f, 0.f));
            setRotation3D(Vec3(0.f, 0.f, 0.f));
            break;
        case Director::Projection::ThreeD: {
            const float zEye = director->getEyeDistance();
            // The camera stands zEye in front of the z = 0 plane, so the far plane lies half a
            // window height behind it. With h = 640 and zEye = 554 it is at distance 874, 320 past
            // the plane.
            initPerspective(60.f, w / h, 10.f, zEye + h / 2.f);
            setPosition3D(Vec3(w / 2.f, h / 2.f, zEye));
            lookAt(Vec3(w / 2.f, h / 2.f, 0.f), Vec3(0.f, 1.f, 0.f));
            break;
        }
        default:
            break;
    }
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    fieldOfView_ = fieldOfView;
    aspectRatio_ = aspectRatio;
    nearPlane_ = nearPlane;
    farPlane_ = farPlane;
    projection_ = Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
    viewProjectionDirty_ = true;
    Director::markSceneDirty();
    type_ = Type::Perspective;
    return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane) {
    zoomX_ = zoomX;
    zoomY_ = zoomY;
    nearPlane_ = nearPlane;
    farPlane_ = farPlane;
    projection_ = Mat4::createOrthographicOffCenter(0.f, zoomX, 0.f, zoomY, nearPlane, farPlane);
    viewProjectionDirty_ = true;
    Director::markSceneDirty();
    type_ = Type::Orthographic;
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up) {
    // z points from the target back to the camera. The up vector must not be parallel to it, or
    // the cross product is zero and x has no direction. From (0, 0, 10) towards the origin with up
    // (0, 1, 0), the axes come out as the identity.
    Vec3 z = (getPosition3D() - target).getNormalized();
    Vec3 x = up.getNormalized().cross(z).getNormalized();
    Vec3 y = z.cross(x).getNormalized();
    setRotationQuat(quaternionFromAxes(x, y, z));
}

void Camera::setDepth(std::int8_t depth) {
    if (depth_ == depth) return;
    depth_ = depth;
    if (scene_) scene_->setCameraOrderDirty();
    Director::markSceneDirty();
}

int Camera::getRenderOrder() const {
    // Depth spans -128 to 127, so keys run from 32384 to 32639. The default depth of -1 gives
    // 32511, just below a camera of depth 0.
    return 127 * 256 + depth_;
}

void Camera::setProjectionMatrix(const Mat4& projection) {
    // Type, field of view, zoom and planes keep their old values, so their getters describe the
    // last init call and not this matrix.
    projection_ = projection;
    viewProjectionDirty_ = true;
    Director::markSceneDirty();
}

const Mat4& Camera::getViewMatrix() const {
    Mat4 nodeToWorld = localToWorldMatrix();
    // Comparing the bytes with the matrix last inverted finds moves of the camera or its ancestors
    // without a notification, and skips the inversion when nothing moved.
    if (std::memcmp(nodeToWorld.m, viewInv_.m, sizeof nodeToWorld.m) != 0) {
        viewInv_ = nodeToWorld;
        view_ = nodeToWorld.getInversed();
        viewProjectionDirty_ = true;
    }
    return view_;
}

const Mat4& Camera::getViewProjectionMatrix() const {
    // Called for its side effect: it refreshes view_ and may set the dirty flag, so it has to come
    // before the test.
    getViewMatrix();
    if (viewProjectionDirty_) {
        viewProjection_ = projection_ * view_;
        viewProjectionDirty_ = false;
    }
    return viewProjection_;
}

Vec3 Camera::unproject(const Vec3& screenPoint) const {
    const Size size = Director::instance()->getWindowSize();
    // Scales the window point to 0..1, then to the -1..1 clip range. In a window 800 wide, x = 600
    // becomes 0.75 and then 0.5.
    Vec4 clip(screenPoint.x / size.width, screenPoint.y / size.height, screenPoint.z, 1.f);
    clip.x = clip.x * 2.f - 1.f;
    clip.y = clip.y * 2.f - 1.f;
    clip.z = clip.z * 2.f - 1.f;
    Vec4 world = getViewProjectionMatrix().getInversed() * clip;
    // A perspective inverse leaves w other than 1, so the division is needed to get a world
    // position; a zero w leaves the values undivided.
    if (world.w != 0.f) {
        world.x /= world.w;
        world.y /= world.w;
        world.z /= world.w;
    }
    return {world.x, world.y, world.z};
}

void Camera::apply() {
    viewProjectionUpdated_ = transformUpdated_;
    Renderer* renderer = Director::instance()->getRenderer();
    if (renderer) {
        const Viewport& viewport = renderer->getDefaultViewport();
        renderer->setViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
    }
}

void Camera::clearBackground() {}

void Camera::onEnter() {
    // A camera that is already registered keeps its scene.
    if (scene_ == nullptr) {
        if (Scene* scene = getScene()) setScene(scene);
    }
    Node::onEnter();
}

void Camera::onExit() {
    setScene(nullptr);
    Node::onExit();
}

void Camera::setScene(Scene* scene) {
    if (scene_ == scene) return;
    if (scene_) {
        auto& cameras = scene_->cameras_;
        cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
    }
    scene_ = scene;
    if (scene_) {
        auto& cameras = scene_->cameras_;
        // The search keeps the camera in the list once, so the scene does not render a pass for it
        // twice.
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
        scene_->setCameraOrderDirty();
    }
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    // Copied before Node::visit, so it records the transform state this visit began with.
    viewProjectionUpdated_ = transformUpdated_;
    Node::visit(renderer, parentTransform, parentFlags);
}

}  // namespace engine
