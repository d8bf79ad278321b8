/*
 * Makes frames in two steps, allocation then initFromTexture, and returns them autoreleased, so a
 * caller keeping one must retain it.
 */
#include "engine/2d/SpriteFrame.h"

#include <new>

#include "engine/renderer/Texture2D.h"

namespace engine {

SpriteFrame* SpriteFrame::createFromTexture(Texture2D* texture, const Rect& rect) {
    // Untrimmed case: zero offset, and the original size equals the region's size.
    return createFromTexture(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::createFromTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    SpriteFrame* frame = new (std::nothrow) SpriteFrame();
    if (frame && frame->initFromTexture(texture, rect, rotated, offset, originalSize)) {
        frame->autorelease();
        return frame;
    }
    // The frame is null here if allocation failed; deleting null does nothing.
    delete frame;
    return nullptr;
}

SpriteFrame::~SpriteFrame() = default;

bool SpriteFrame::initFromTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    // Tested before any write, so failure leaves the fields unchanged.
    if (texture == nullptr) return false;
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

void SpriteFrame::setAnchorPoint(const Vec2& anchor) {
    anchorPoint_ = anchor;
    // Records that an anchor was set, whatever its value.
    hasAnchorPoint_ = true;
}

}  // namespace engine
