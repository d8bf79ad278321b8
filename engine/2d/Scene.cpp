/*
 * Runs a node tree as a scene and draws it once for each visible camera. The constructor adds the
 * default camera and subscribes to projection changes, then create calls init for the window size.
 * During render each camera in turn becomes the static visiting camera and supplies the projection
 * matrix that nodes read while they are visited. Cameras hold a pointer back to the scene, which
 * the destructor clears.
 */
#include "engine/2d/Scene.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/2d/Camera.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerCustom.h"
#include "engine/2d/Director.h"
#include "engine/base/Size.h"
#include "engine/renderer/Renderer.h"

namespace engine {

Scene::Scene() {
    ignoreAnchorPointForPosition_ = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));

    defaultCamera_ = Camera::createDefault();
    if (defaultCamera_) addChild(defaultCamera_);
    Camera::setVisitingCamera(nullptr);

    if (eventDispatcher_) {
        projectionListener_ = eventDispatcher_->addCustomListener(
            Director::EVENT_PROJECTION_CHANGED, [this](EventCustom*) { onProjectionChanged(); });
        // The extra reference keeps the listener valid until the destructor has unregistered it.
        // Its callback captures this, so it must not stay registered after the scene is gone.
        if (projectionListener_) projectionListener_->retain();
    }
}

Scene* Scene::create() {
    Scene* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

Scene::~Scene() {
    if (projectionListener_) {
        if (eventDispatcher_) eventDispatcher_->removeEventListener(projectionListener_);
        projectionListener_->release();
        projectionListener_ = nullptr;
    }
    // The cameras outlive this part of the scene (they are children, released
    // by the node part); make sure none of them points back at it.
    std::vector<Camera*> cameras;
    cameras.swap(cameras_);
    for (Camera* camera : cameras) camera->scene_ = nullptr;
}

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(director_ ? director_->getWindowSize() : Size());
    return true;
}

std::string Scene::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Scene | tag = %d>", tag_);
    return text;
}

void Scene::removeAllChildren() {
    // Removing the children drops the tree's reference to the default camera, so a temporary one
    // carries it across until addChild has taken it back.
    Camera* camera = defaultCamera_;
    if (camera) camera->retain();
    Node::removeAllChildren();
    if (camera) {
        addChild(camera);
        camera->release();
    }
}

const std::vector<Camera*>& Scene::getCameras() {
    if (cameraOrderDirty_) {
        // A stable sort keeps cameras of equal render order in the order they have in the list.
        std::stable_sort(cameras_.begin(), cameras_.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        cameraOrderDirty_ = false;
    }
    return cameras_;
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection) {
    const Mat4 transform = localToParentMatrix();
    // A copy: a pass may register or unregister cameras.
    const std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras) {
        if (!camera->isVisible()) continue;
        Camera::setVisitingCamera(camera);

        if (eyeProjection) {
            camera->setProjectionMatrix(*eyeProjection * camera->getProjectionMatrix().getInversed() *
                                        camera->getProjectionMatrix());
        }
        const Mat4 eyeInverse = eyeTransform.getInversed();
        camera->setExtraTransform(&eyeInverse);

        if (director_) {
            director_->pushMatrix(Director::MatrixStackType::Projection);
            director_->loadMatrix(Director::MatrixStackType::Projection, camera->getViewProjectionMatrix());
        }
        camera->apply();
        camera->clearBackground();
        visit(renderer, transform, 0);
        // Rendering comes before the next camera is set up, because the next visit refills the
        // draw commands that nodes such as sprites keep as members.
        if (renderer) renderer->render();
        if (director_) director_->popMatrix(Director::MatrixStackType::Projection);
    }
    Camera::setVisitingCamera(nullptr);
}

void Scene::onProjectionChanged() {
    if (defaultCamera_) defaultCamera_->initDefault();
}

}  // namespace engine
