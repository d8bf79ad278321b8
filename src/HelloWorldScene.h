#pragma once

#include "engine/2d/Scene.h"

// The launcher's one scene: artwork, status line, progress bar and the
// install flow hang under it.
class HelloWorld : public engine::Scene {
public:
    // The scene the application delegate starts the director with.
    static engine::Scene* makeScene();
    // Autoreleased; null when init fails.
    static HelloWorld* create();

    bool init() override;

protected:
    HelloWorld() = default;
};
