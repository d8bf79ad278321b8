#pragma once

#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class SpriteFrame;

// Sprite frames by name, for sprites made or switched by frame name. The
// cache holds one reference on each frame (and so on its texture): whoever
// tears the GL view down must call destroyInstance() first. Main thread only.
class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* instance();
    static void destroyInstance();

    // Stores (or replaces) the frame under name; a null frame is ignored.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no frame has that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    std::size_t getSpriteFrameCount() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;

    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
};

}  // namespace engine
