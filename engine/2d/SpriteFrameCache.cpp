/*
 * Keeps one process-wide map from name to sprite frame, made on first use, in which each entry
 * owns a reference to its frame.
 */
#include "engine/2d/SpriteFrameCache.h"

#include <new>

#include "engine/2d/SpriteFrame.h"

namespace engine {

namespace {

SpriteFrameCache* gInstance = nullptr;

}  // namespace

SpriteFrameCache* SpriteFrameCache::instance() {
    if (gInstance == nullptr) gInstance = new (std::nothrow) SpriteFrameCache();
    return gInstance;
}

void SpriteFrameCache::destroyInstance() {
    // The global is cleared before the release, so instance() called while the frames are being
    // let go makes a new cache instead of handing out the dying one.
    SpriteFrameCache* cache = gInstance;
    gInstance = nullptr;
    if (cache) cache->release();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame == nullptr) return;
    frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
}

}  // namespace engine
