#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

class Texture2D;

// One picture inside a texture: the region (points, origin at the texture's
// top-left), whether the region is stored turned 90 degrees clockwise, and,
// for a picture whose transparent margins were trimmed away, the size of the
// whole picture and where the region's centre sits relative to its centre.
class SpriteFrame : public Ref {
public:
    // The whole rect, untrimmed and unrotated. None without a texture.
    static SpriteFrame* createFromTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createFromTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);

    ~SpriteFrame() override;

    bool initFromTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);

    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }

    // An anchor point the frame imposes on the sprites that show it.
    void setAnchorPoint(const Vec2& anchor);
    bool hasAnchorPoint() const { return hasAnchorPoint_; }
    const Vec2& getAnchorPoint() const { return anchorPoint_; }

protected:
    SpriteFrame() = default;

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    Vec2 anchorPoint_;
    bool hasAnchorPoint_ = false;
};

}  // namespace engine
