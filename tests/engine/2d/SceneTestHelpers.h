#pragma once

// What the headless and the window scene fixtures both offer their tests.

#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "tests/engine/renderer/ImageTestFiles.h"

namespace scenetest {

// A node under everything else in the scene whose listener claims every
// touch offered to it and notes each phase in phases ("began", ...).
inline void listenBelow(engine::Director* director, engine::Scene* scene, std::vector<std::string>* phases) {
    engine::Node* floor = engine::Node::create();
    scene->addChild(floor, -100);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [phases](engine::Touch*, engine::Event*) {
        phases->push_back("began");
        return true;
    };
    listener->onTouchMoved = [phases](engine::Touch*, engine::Event*) { phases->push_back("moved"); };
    listener->onTouchEnded = [phases](engine::Touch*, engine::Event*) { phases->push_back("ended"); };
    listener->onTouchCancelled = [phases](engine::Touch*, engine::Event*) { phases->push_back("cancelled"); };
    director->getEventDispatcher()->addNodeListener(listener, floor);
}

// A solid-colour picture of the given size.
inline std::string solidPng(imagetest::ImageFactory& images, const std::string& name,
                            const std::string& colour, int width, int height) {
    return images.convert(
        name, "-size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + colour, "PNG24");
}

}  // namespace scenetest
