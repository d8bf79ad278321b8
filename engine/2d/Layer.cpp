/*
 * Builds a window-sized node and supplies default touch handlers for subclasses to override. The
 * constructor fixes how the node is placed and init takes its size from the director, so a layer
 * has its real size only after init has succeeded.
 */
#include "engine/2d/Layer.h"

#include <cstdio>
#include <new>

#include "engine/2d/Director.h"

namespace engine {

Layer* Layer::create() {
    Layer* layer = new (std::nothrow) Layer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

Layer::Layer() {
    ignoreAnchorPointForPosition_ = true;
    // The content size is still zero here, so the anchor in points is zero too; setContentSize in
    // init works it out again.
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

std::string Layer::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Layer | Tag = %d>", tag_);
    return text;
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(director_ ? director_->getWindowSize() : Size::ZERO);
    return true;
}

bool Layer::onTouchBegan(Touch* /*touch*/, Event* /*event*/) {
    return true;
}

void Layer::onTouchMoved(Touch* /*touch*/, Event* /*event*/) {}

void Layer::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {}

void Layer::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {}

void Layer::onTouchesBegan(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

void Layer::onTouchesMoved(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

void Layer::onTouchesEnded(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

void Layer::onTouchesCancelled(const std::vector<Touch*>& /*touches*/, Event* /*event*/) {}

}  // namespace engine
