#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"

namespace lornfell_test {

// A node that records when it is drawn, with the flags it was drawn with.
class RecordingNode : public engine::Node {
public:
    static RecordingNode* create(const std::string& name, std::vector<std::string>* log) {
        auto* node = new RecordingNode(log);
        node->init();
        node->setName(name);
        node->autorelease();
        return node;
    }
    void draw(engine::Renderer*, const engine::Mat4&, std::uint32_t flags) override {
        if (log_) log_->push_back(getName());
        lastFlags = flags;
        ++draws;
    }
    std::uint32_t lastFlags = 0;
    int draws = 0;

private:
    explicit RecordingNode(std::vector<std::string>* log) : log_(log) {}
    std::vector<std::string>* log_;
};

// Releases what the current frame autoreleased, as the end of a frame does.
inline void drainReleasePool() {
    engine::ReleasePoolStack::instance()->getCurrentPool()->clear();
}

// Runs a fresh scene in the process-wide director (no GL view: the frame
// neither renders nor polls input) with its event dispatcher enabled, and
// empties the release pool after each test so leaks and early frees show up
// under the sanitizers.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        director = engine::Director::instance();
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = engine::Scene::create();
        ASSERT_NE(scene, nullptr);
        director->startWithScene(scene);
        director->drawFrame();
        ASSERT_EQ(director->getRunningScene(), scene);
        ASSERT_TRUE(scene->isRunning());
    }

    void TearDown() override {
        scene->removeAllChildren();
        dispatcher->setEnabled(false);
        drainPool();
    }

    static void drainPool() { drainReleasePool(); }

    engine::Director* director = nullptr;
    engine::EventDispatcher* dispatcher = nullptr;
    engine::Scene* scene = nullptr;
};

}  // namespace lornfell_test
