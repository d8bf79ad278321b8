#include "src/HelloWorldScene.h"

#include <new>

engine::Scene* HelloWorld::makeScene() { return HelloWorld::create(); }

HelloWorld* HelloWorld::create() {
    HelloWorld* scene = new (std::nothrow) HelloWorld();
    if (scene == nullptr) return nullptr;
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool HelloWorld::init() { return Scene::init(); }
